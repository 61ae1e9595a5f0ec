// Form encoding, URL rules, log redaction and picture decoding: the parts of the HTTP client
// that need no network.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "picture_bytes.h"
#include "platform/http/http_client.h"
#include "platform/http/image_decode.h"

using namespace platform::http;
using ::testing::HasSubstr;

// A space turns into a plus, so a real plus has to become %2B or it would be read back as a space.
// Text is encoded byte by byte in UTF-8: "ё" is the two bytes D1 91 and gives "%D1%91". The case
// with a zero byte passes its length, 3, because a plain literal would end at the zero.
TEST(FormEncoding, EveryByteOutsideTheSafeSetIsPercentEncoded) {
    struct Case {
        std::string text, encoded;
    } cases[] = {
        {"", ""},
        {"abcXYZ019-._*", "abcXYZ019-._*"},
        {"a b", "a+b"},
        {"&", "%26"},
        {"=", "%3D"},
        {"+", "%2B"},
        {"%", "%25"},
        {"~/?#", "%7E%2F%3F%23"},
        {"Русский", "%D0%A0%D1%83%D1%81%D1%81%D0%BA%D0%B8%D0%B9"},
        {"ё", "%D1%91"},
        {std::string("a\0b", 3), "a%00b"},
        {"\r\n", "%0D%0A"},
    };
    for (const auto& c : cases) EXPECT_EQ(encode_form_component(c.text), c.encoded) << c.text;
}

TEST(FormEncoding, FieldsKeepTheirOrderAndRepeats) {
    // "action" appears twice on purpose: a container with unique or sorted keys would lose the
    // repeat or the order. The "=" and "&" inside the code value must be escaped, or the receiver
    // would split it into another field.
    FormFields fields = {{"action", "guess"}, {"guessed", "true"}, {"UID", "u"}, {"code", "a=b&c"}, {"action", "again"}};
    EXPECT_EQ(encode_form(fields), "action=guess&guessed=true&UID=u&code=a%3Db%26c&action=again");
    EXPECT_EQ(encode_form({}), "");
}

TEST(UrlRules, HttpsEverywhereAndPlainHttpOnlyToLoopback) {
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://api.skins.example/skins/api/v11/user.php", true},
        {"https://127.0.0.1:8443/x", true},
        {"http://127.0.0.1:8080/skins/api/v11/user.php", true},
        {"http://127.45.6.7/x", true},
        {"http://localhost:9000/x", true},
        {"http://LOCALHOST/x", true},
        {"http://api.localhost/x", true},
        {"http://[::1]:8080/x", true},
        {"HTTP://127.0.0.1/x", true},
        {"http://api.skins.example/x", false},
        {"http://128.0.0.1/x", false},
        {"http://10.0.0.1/x", false},
        {"http://127.0.0.1.nip.example/x", false},
        {"http://localhost.skins.example/x", false},
        {"http://[::2]/x", false},
        {"http://user:pw@127.0.0.1/x", false},
        {"https://user@api.skins.example/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"127.0.0.1/x", false},
        {"", false},
        {"not a url", false},
    };
    for (const auto& c : cases) {
        platform::Status s = check_url(c.url);
        EXPECT_EQ(s.ok(), c.allowed) << c.url << ": " << s.error();
    }
    // With the flag off, even a loopback address needs https.
    EXPECT_FALSE(check_url("http://127.0.0.1/x", /*allow_http_loopback=*/false).ok());
}

TEST(UrlRules, LoopbackHosts) {
    // Covers both ends of the 127 block, the long spelling of ::1 and the IPv4-mapped form of
    // 127.0.0.1.
    for (const char* host : {"127.0.0.1", "127.255.255.254", "localhost", "::1", "0:0:0:0:0:0:0:1", "::ffff:127.0.0.1"})
        EXPECT_TRUE(is_loopback_host(host)) << host;
    for (const char* host : {"126.0.0.1", "0.0.0.0", "::", "localhost.example", "example.localhost.com", ""})
        EXPECT_FALSE(is_loopback_host(host)) << host;
}

TEST(UrlRules, ParseGivesPathForEndpointMatching) {
    auto p = parse_url("https://Api.Skins.Example:8443/skins/api/v11/user.php?x=1");
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->scheme, "https");
    // The host comes back in lower case and without the port, so it can be compared directly.
    EXPECT_EQ(p->host, "api.skins.example");
    // The path stops before the question mark; an endpoint such as "/user.php" can then be matched
    // at its end whatever the query holds.
    EXPECT_EQ(p->path, "/skins/api/v11/user.php");
    EXPECT_EQ(p->query, "x=1");
}

// The parameter name is matched whole and in any letter case: "Code" is hidden, "barcode" is not.
// The hidden value ends at the next "&" or "#", and a "code" without a value is left as it stands.
TEST(LogRedaction, CodeQueryValueIsHidden) {
    struct Case {
        const char* url;
        const char* logged;
    } cases[] = {
        {"https://h/u.php", "https://h/u.php"},
        {"https://h/u.php?UID=1&code=abc", "https://h/u.php?UID=1&code=***"},
        {"https://h/u.php?code=abc&UID=1#frag", "https://h/u.php?code=***&UID=1#frag"},
        {"https://h/u.php?Code=abc", "https://h/u.php?Code=***"},
        {"https://h/u.php?barcode=7&code", "https://h/u.php?barcode=7&code"},
    };
    for (const auto& c : cases) EXPECT_EQ(redact_url(c.url), c.logged);
}

TEST(ImageDecode, PngKeepsEveryPixelAndAlpha) {
    std::string png = test_http::encode_picture(5, 3, test_http::PictureFormat::Png);
    ASSERT_FALSE(png.empty());
    auto t = decode_image(png);
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->width, 5);
    EXPECT_EQ(t->height, 3);
    // PNG is lossless, so all 5 x 3 x 4 = 60 bytes must match. Half of the pattern's alpha values
    // are 128, which would expose colours that were multiplied by alpha.
    EXPECT_EQ(t->rgba, test_http::picture_pixels(5, 3));
}

TEST(ImageDecode, JpegDecodesToItsSizeAndRoughColours) {
    std::string jpeg = test_http::encode_picture(32, 16, test_http::PictureFormat::Jpeg);
    ASSERT_FALSE(jpeg.empty());
    auto header = read_image_header(jpeg);
    ASSERT_TRUE(header) << header.error();
    EXPECT_EQ(header->format, ImageFormat::Jpeg);
    EXPECT_EQ(header->width, 32);
    EXPECT_EQ(header->height, 16);
    auto t = decode_image(jpeg);
    ASSERT_TRUE(t) << t.error();
    // Checked before the loop below, which reads up to three bytes past each index.
    ASSERT_EQ(t->rgba.size(), 32u * 16u * 4u);
    // Lossy: every pixel's blue was 200, so their mean stays near it; JPEG has no alpha.
    double blue = 0;
    // Each step is one RGBA pixel: offset 2 is blue and offset 3 is alpha. Red and green wrap
    // round at this width and make sharp edges that JPEG blurs, so only the constant blue is
    // averaged.
    for (std::size_t i = 0; i < t->rgba.size(); i += 4) {
        blue += t->rgba[i + 2];
        EXPECT_EQ(t->rgba[i + 3], 255);
    }
    EXPECT_NEAR(blue / (32 * 16), 200, 12);
}

TEST(ImageDecode, BadBytesAreErrors) {
    std::string png = test_http::encode_picture(4, 4, test_http::PictureFormat::Png);
    // A valid header that claims 100000 x 100000 pixels and nothing after it.
    std::string huge = png.substr(0, 33);
    // Bytes 16 to 19 hold the width, highest byte first: 00 01 86 A0 is 100000. The height follows
    // in bytes 20 to 23. The checksum is not recomputed, and the expected error is about the size,
    // so the size has to be judged from the header before the pixels are decoded.
    huge[16] = 0, huge[17] = 1, huge[18] = static_cast<char>(0x86), huge[19] = static_cast<char>(0xA0);
    huge[20] = 0, huge[21] = 1, huge[22] = static_cast<char>(0x86), huge[23] = static_cast<char>(0xA0);

    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"empty", "", "not a PNG or JPEG"},
        {"text", "{\"error\":\"x\"}", "not a PNG or JPEG"},
        {"gif", "GIF89a\x01\x00\x01\x00", "not a PNG or JPEG"},
        {"png signature only", png.substr(0, 8), "PNG"},
        {"truncated png", png.substr(0, png.size() - 20), "decode"},
        {"huge png", huge, "larger than allowed"},
        {"jpeg markers only", std::string("\xFF\xD8\xFF\xD9", 4), "JPEG"},
    };
    for (const auto& c : cases) {
        auto t = decode_image(c.bytes);
        // Must stop the test on failure, because the next line reads the error, which exists only
        // when decoding failed.
        ASSERT_FALSE(t) << c.what;
        EXPECT_THAT(t.error(), HasSubstr(c.error)) << c.what;
    }
}
