/*
 * Feeds JSON texts to a lenient and a strict decoder and compares the records, or the error texts,
 * that come back. The first tests are tables: run() decodes a row's text in both styles, and
 * check() compares the outcome with the row through show(), which turns one field into a short
 * text. The later tests decode whole records or lists and look at their members directly,
 * including lists read by JsonArrayHelper, whose items follow the strict rules. The last groups
 * cover error messages, nesting, answer size, decoded memory and damaged input. The tests share no
 * state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"
#include "records.h"

using namespace platform::json;
using namespace testrec;

namespace {

// The quotes keep a present but empty text, shown as two quote characters, apart from a missing
// one, shown as the bare word absent. A decoded text that itself reads absent would still carry
// its quotes.
std::string text(const std::optional<std::string>& t) { return t ? '"' + *t + '"' : "absent"; }

// What one field of a decoded probe holds, written so that a table can say it.
std::string show(const Probe& p, std::string_view field) {
    if (field == "Text") return text(p.Text);
    if (field == "Int") return std::to_string(p.Int);
    if (field == "Float") {
        // to_chars writes the shortest digits that read back as the same float, so 0.1 shows as
        // 0.1 and not as a long expansion. It adds no terminating zero, which is why the string is
        // built from the returned end pointer.
        char buf[32];
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, p.Float).ptr);
    }
    if (field == "Flag") return p.Flag ? "true" : "false";
    // The number is shown rather than a name, because a lenient decode may leave a value here that
    // no enumerator has, such as 7.
    if (field == "Status") return std::to_string(static_cast<int>(p.Status));
    if (field == "Nested") return text(p.Nested.Name);
    // Two different kinds of nothing: "no record" means the optional is empty, "absent" means a
    // record is there but its Name is not. A null gives the first, an empty object the second.
    if (field == "Maybe") return p.Maybe ? text(p.Maybe->Name) : "no record";
    // The tables use the JSON key Category, while the decoded value is read from the member Kind.
    if (field == "Category") return std::to_string(static_cast<int>(p.Kind));
    // Names not handled above end up here and are shown as a list. The opening bracket alone makes
    // the length 1, so a length above 1 means an item has been written and a comma is due: 1, -2,
    // 3 becomes [1,-2,3], and an empty list becomes [].
    std::string out = "[";
    if (field == "Numbers")
        for (auto n : p.Numbers) out += (out.size() > 1 ? "," : "") + std::to_string(n);
    if (field == "Items")
        for (auto& i : p.Items) out += (out.size() > 1 ? "," : "") + text(i.Name);
    return out + "]";
}

// One JSON text, the field to look at, and what each style makes of it ("error": the decode fails).
struct Case {
    const char* json;
    const char* field;
    // Both expectations are written in the form show() returns, not as JSON, so a text has its
    // quotes inside the literal and a missing one is the bare word absent.
    const char* lenient;
    const char* strict;
};

// Compares one decode with one expectation. The trace adds the style and the JSON text to a
// failure, since the line number alone would be the same for all rows.
void check(const char* style, const platform::Result<Probe>& r, const Case& c, const char* expected) {
    SCOPED_TRACE(std::string(style) + " " + c.json);
    // The bare word cannot be mistaken for a decoded text that reads error, because text() would
    // have put quotes around that.
    if (std::string_view(expected) == "error") {
        // The streamed part is evaluated only when the expectation fails, which is when a value
        // exists, so reading the result there is valid.
        EXPECT_FALSE(r) << "decoded, " << c.field << " = " << show(*r, c.field);
        return;
    }
    // A fatal assertion leaves this function before the missing value is read below. It does not
    // leave run(), so the remaining rows are still checked.
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(show(*r, c.field), expected);
}

void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        check("lenient", decode_lenient<Probe>(c.json), c, c.lenient);
        check("strict", decode_strict<Probe>(c.json), c, c.strict);
    }
}

}  // namespace

// A lenient text field takes a number as the characters written in the answer: 0.10 keeps its last
// zero and a 30-digit number keeps its digits, which a trip through a double would lose. Booleans,
// objects and arrays are refused in both styles. When a key comes twice the later value wins, even
// if it is null. A key in the wrong case is no error in the strict style; it just matches nothing.
TEST(DecodeRules, TextFields) {
    run({
        {R"({"Text": "abc"})", "Text", R"("abc")", R"("abc")"},
        {R"({"Text": ""})", "Text", R"("")", R"("")"},
        {R"({})", "Text", "absent", "absent"},
        {R"({"Text": null})", "Text", "absent", "absent"},
        {R"({"text": "abc"})", "Text", R"("abc")", "absent"},
        {R"({"TEXT": "abc"})", "Text", R"("abc")", "absent"},
        {R"({"Text": 12})", "Text", R"("12")", "error"},
        {R"({"Text": -3})", "Text", R"("-3")", "error"},
        {R"({"Text": 12.5})", "Text", R"("12.5")", "error"},
        {R"({"Text": 0.10})", "Text", R"("0.10")", "error"},
        {R"({"Text": 1e3})", "Text", R"("1e3")", "error"},
        {R"({"Text": 18446744073709551615})", "Text", R"("18446744073709551615")", "error"},
        {R"({"Text": 123456789012345678901234567890})", "Text", R"("123456789012345678901234567890")", "error"},
        {R"({"Text": true})", "Text", "error", "error"},
        {R"({"Text": {"a": 1}})", "Text", "error", "error"},
        {R"({"Text": ["a"]})", "Text", "error", "error"},
        {R"({"Text": "\u00e9\ud83d\ude00 Русский"})", "Text", "\"\u00e9\U0001F600 Русский\"", "\"\u00e9\U0001F600 Русский\""},
        {R"({"Text": "a", "Text": "b"})", "Text", R"("b")", R"("b")"},
        {R"({"Text": "a", "Text": null})", "Text", "absent", "absent"},
    });
}

// The default of -1 shows whether the field was touched at all. The range is that of 32 bits, so
// 2147483647 passes and 2147483648 fails instead of wrapping. A fraction or an exponent is refused
// even when the value is whole, as in 1.0 and 1e3. Lenience does not reach this far: a quoted 5
// fails in both styles, and so does null, since the field has no empty state.
TEST(DecodeRules, IntegerFields) {
    run({
        {R"({"Int": 5})", "Int", "5", "5"},
        {R"({"Int": -2147483648})", "Int", "-2147483648", "-2147483648"},
        {R"({"Int": 2147483647})", "Int", "2147483647", "2147483647"},
        {R"({"Int": 2147483648})", "Int", "error", "error"},
        {R"({"Int": -2147483649})", "Int", "error", "error"},
        {R"({"Int": 99999999999999999999999})", "Int", "error", "error"},
        {R"({"Int": 1.5})", "Int", "error", "error"},
        {R"({"Int": 1.0})", "Int", "error", "error"},
        {R"({"Int": 1e3})", "Int", "error", "error"},
        {R"({"Int": "5"})", "Int", "error", "error"},
        {R"({"Int": null})", "Int", "error", "error"},
        {R"({"Int": true})", "Int", "error", "error"},
        {R"({"int": 5})", "Int", "5", "-1"},
        {R"({})", "Int", "-1", "-1"},
    });
}

// The range check is that of a float although the literal may fit a double: 3.4028235e38 passes
// and 1e39 fails. Too small is treated differently from too large, so 1e-50 becomes 0 without an
// error. A whole number is fine for a float, but neither style turns 1 or a quoted true into a
// flag.
TEST(DecodeRules, FloatAndBoolFields) {
    run({
        {R"({"Float": 12.5})", "Float", "12.5", "12.5"},
        {R"({"Float": 0.1})", "Float", "0.1", "0.1"},
        {R"({"Float": 3})", "Float", "3", "3"},
        {R"({"Float": -92.5e-1})", "Float", "-9.25", "-9.25"},
        {R"({"Float": 3.4028235e38})", "Float", "3.4028235e+38", "3.4028235e+38"},
        {R"({"Float": 1e39})", "Float", "error", "error"},
        {R"({"Float": 1e-50})", "Float", "0", "0"},
        {R"({"Float": "1.5"})", "Float", "error", "error"},
        {R"({"Float": null})", "Float", "error", "error"},
        {R"({"Flag": true})", "Flag", "true", "true"},
        {R"({"Flag": false})", "Flag", "false", "false"},
        {R"({"Flag": 1})", "Flag", "error", "error"},
        {R"({"Flag": "true"})", "Flag", "error", "error"},
    });
}

// Names are accepted by the lenient style alone, in any letter case, and an unknown name is an
// error there too. Numbers must fit 32 bits before the table of members matters: 7 is kept by the
// lenient style, 2147483648 is not. In the strict rows for Category the 0 is the untouched
// default, and even an object under that key causes no error because its value is skipped.
TEST(DecodeRules, EnumerationsAndProperties) {
    run({
        {R"({"Status": 3})", "Status", "3", "3"},
        {R"({"Status": "AVAILABLE"})", "Status", "1", "error"},
        {R"({"Status": "welcome_available"})", "Status", "3", "error"},
        // Lenient keeps a number the table lacks (no member); strict refuses it.
        {R"({"Status": 7})", "Status", "7", "error"},
        {R"({"Status": -1})", "Status", "-1", "error"},
        {R"({"Status": 2147483648})", "Status", "error", "error"},
        {R"({"Status": -2147483649})", "Status", "error", "error"},
        {R"({"Status": "NOPE"})", "Status", "error", "error"},
        {R"({"Status": 1.0})", "Status", "error", "error"},
        {R"({"Status": null})", "Status", "error", "error"},
        // A property is filled by the lenient style only; strict skips its key like an unknown one.
        {R"({"Category": 2})", "Category", "2", "0"},
        {R"({"Category": "Souvenir"})", "Category", "1", "0"},
        {R"({"category": "stattrak"})", "Category", "2", "0"},
        {R"({"Category": 9})", "Category", "9", "0"},
        {R"({"Category": {"x": [1]}})", "Category", "error", "0"},
    });
}

// A repeated key replaces the earlier value and does not merge with it: a second, empty Nested
// clears the Name of the first, and [1] followed by [2, 3] gives [2,3]. Null is accepted for the
// optional Maybe but not for Nested, for a list or for an item of a list. One wrong item fails the
// whole decode. Unknown keys are skipped however deep their values go, even when a known name such
// as Text appears inside them.
TEST(DecodeRules, RecordsAndArrays) {
    run({
        {R"({"Nested": {"Name": "x"}})", "Nested", R"("x")", R"("x")"},
        {R"({"nested": {"NAME": "x"}})", "Nested", R"("x")", "absent"},
        {R"({"Nested": {"Name": "x"}, "Nested": {}})", "Nested", "absent", "absent"},
        {R"({"Nested": null})", "Nested", "error", "error"},
        {R"({"Nested": "x"})", "Nested", "error", "error"},
        {R"({"Nested": [{"Name": "x"}]})", "Nested", "error", "error"},
        {R"({"Maybe": {"Name": "y"}})", "Maybe", R"("y")", R"("y")"},
        {R"({"Maybe": {}})", "Maybe", "absent", "absent"},
        {R"({"Maybe": null})", "Maybe", "no record", "no record"},
        {R"({})", "Maybe", "no record", "no record"},
        {R"({"Maybe": 0})", "Maybe", "error", "error"},
        {R"({"Numbers": [1, -2, 3]})", "Numbers", "[1,-2,3]", "[1,-2,3]"},
        {R"({"Numbers": []})", "Numbers", "[]", "[]"},
        {R"({"Numbers": [1], "Numbers": [2, 3]})", "Numbers", "[2,3]", "[2,3]"},
        {R"({"Numbers": [1, "2"]})", "Numbers", "error", "error"},
        {R"({"Numbers": [1, null]})", "Numbers", "error", "error"},
        {R"({"Numbers": [[1]]})", "Numbers", "error", "error"},
        {R"({"Numbers": null})", "Numbers", "error", "error"},
        {R"({"Numbers": {}})", "Numbers", "error", "error"},
        {R"({"Items": [{"Name": "a"}, {}, {"name": "c"}]})", "Items", R"(["a",absent,"c"])", R"(["a",absent,absent])"},
        {R"({"Items": [{"Name": "a"}, null]})", "Items", "error", "error"},
        {R"({"Items": [1]})", "Items", "error", "error"},
        {R"({"Other": {"deep": [1, {"Text": true}, [[]]]}, "Text": "t", "More": null})", "Text", R"("t")", R"("t")"},
    });
}

TEST(DecodeTopLevel, LenientTakesAnArrayForAVectorAndAnObjectForARecord) {
    // The two items reach the same members by different routes: a text and a number for ID, exact
    // and lower-case keys, and a name and a number for Category.
    auto skins = decode_lenient<std::vector<InventoryItemSkin>>(
        R"([{"ID": "7", "Price": 1.25, "Category": "StatTrak"}, {"id": 8, "category": 1}])");
    ASSERT_TRUE(skins) << skins.error();
    ASSERT_EQ(skins->size(), 2u);
    EXPECT_EQ((*skins)[0].ID, "7");
    EXPECT_EQ((*skins)[0].Price, "1.25");
    EXPECT_EQ((*skins)[0].Category(), CategoryEnum::StatTrak);
    EXPECT_EQ((*skins)[1].ID, "8");
    EXPECT_EQ((*skins)[1].Category(), CategoryEnum::Souvenir);

    auto empty = decode_lenient<std::vector<InventoryItemSkin>>("[]");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    // A null is not taken as an empty list, and the last entry is a text that merely contains
    // brackets.
    for (const char* wrong : {"{}", "null", "[null]", "[1]", "\"[]\""})
        EXPECT_FALSE(decode_lenient<std::vector<InventoryItemSkin>>(wrong)) << wrong;
    // Probe decodes from an empty object, but that does not make null or an empty array stand for
    // an empty record.
    for (const char* wrong : {"[]", "[{}]", "null", "5", "\"x\"", "true"}) {
        EXPECT_FALSE(decode_lenient<Probe>(wrong)) << wrong;
        EXPECT_FALSE(decode_strict<Probe>(wrong)) << wrong;
    }
}

// Comments, single quotes, trailing commas, hexadecimal numbers, leading zeros and NaN are
// extensions that some parsers accept; both styles refuse them here. They also refuse a second
// value or stray text after a complete object, so reading must go on to the end of the input.
TEST(DecodeTopLevel, TextThatIsNotOneJsonValueFails) {
    for (const char* bad : {"", " ", "{", "{\"Text\": }", "{} {}", "{} x", "{\"Text\": \"a\",}", "{'Text': 'a'}",
                            "{\"Text\": \"a\"} // note", "{\"Int\": 0x10}", "{\"Int\": 01}", "{\"Int\": NaN}"}) {
        EXPECT_FALSE(decode_lenient<Probe>(bad)) << bad;
        EXPECT_FALSE(decode_strict<Probe>(bad)) << bad;
    }
    // Blanks, tabs and line breaks around the value are part of JSON and must not count as stray
    // text.
    auto spaced = decode_strict<Probe>(" \n\t{\"Int\": 3}\r\n ");
    ASSERT_TRUE(spaced) << spaced.error();
    EXPECT_EQ(spaced->Int, 3);
}

// A UTF-8 byte-order mark before the answer (some servers' editors write one) is skipped, as the
// JSON standard allows a parser to; anywhere else it is text that is not JSON.
TEST(DecodeTopLevel, AByteOrderMarkBeforeTheAnswerIsSkipped) {
    // These are the three bytes of the mark in UTF-8. The same mark is put before the input of the
    // three ways to decode used below.
    const std::string bom = "\xEF\xBB\xBF";
    auto record = decode_strict<Probe>(bom + "{\"Int\": 3}");
    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ(record->Int, 3);
    auto list = JsonArrayHelper::FromJson<InventoryItemSkin>(bom + R"([{"ID": "7"}])");
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(list->size(), 1u);
    auto lenient = decode_lenient<std::vector<InventoryItemSkin>>(bom + R"([{"id": "7"}])");
    ASSERT_TRUE(lenient) << lenient.error();
    EXPECT_EQ(lenient->at(0).ID, "7");
    // One mark is skipped, so a second one fails, as does a mark after a blank or after the value.
    // A mark with nothing behind it leaves an empty text. The last two are the mark of UTF-16 and
    // a UTF-8 mark cut after two bytes, and neither is skipped.
    for (const std::string& bad : {bom, bom + bom + "{}", " " + bom + "{}", "{}" + bom, std::string("\xFE\xFF{}"), std::string("\xEF\xBB{}")}) {
        EXPECT_FALSE(decode_lenient<Probe>(bad));
        EXPECT_FALSE(decode_strict<Probe>(bad));
    }
}

TEST(DecodeUser, LenientAnswerFillsTextFromNumbersAndLeavesMissingKeysAbsent) {
    // Mixes what the lenient style must cope with in one answer: keys in other letter cases,
    // numbers where the record holds text, an enumeration given by name, and an unknown key with a
    // nested value.
    auto user = decode_lenient<User>(R"({
        "id": 41, "UID": "u-1", "code": "c0de", "Balance": 12.5, "VcBalance": "30", "Exp": 120,
        "rank": {"ID": "2", "Points": 100, "RangePoints": "50.5", "title_en": "Private", "Title_ru": "Рядовой"},
        "PromoBonus": "WELCOME_AVAILABLE", "TradeLink": "", "extra": {"ignored": [1, 2]}
    })");
    ASSERT_TRUE(user) << user.error();
    EXPECT_EQ(user->ID, "41");
    EXPECT_EQ(user->Code, "c0de");
    EXPECT_EQ(user->Balance, "12.5");
    EXPECT_EQ(user->VcBalance, "30");
    EXPECT_EQ(user->Exp, "120");
    EXPECT_EQ(user->Rank.ID, "2");
    EXPECT_EQ(user->Rank.Points, "100");
    EXPECT_EQ(user->Rank.RangePoints, "50.5");
    EXPECT_EQ(user->Rank.Title_en, "Private");
    EXPECT_EQ(user->Rank.Title_ru, "Рядовой");
    EXPECT_EQ(user->PromoBonus, PromoBonusStatusEnum::WELCOME_AVAILABLE);
    // An empty text in the answer stays a present, empty text. The two members below had no key at
    // all and stay without a value.
    EXPECT_EQ(user->TradeLink, "");
    EXPECT_EQ(user->DailyBonus, std::nullopt);
    EXPECT_EQ(user->PromoEntered, std::nullopt);
}

TEST(DecodeKeys, LenientPrefersTheExactKeyOverACaseInsensitiveOne) {
    // The lower-case key comes first on purpose. If the first field that matches without regard to
    // case took it, "a" would land in upper.
    auto both = decode_lenient<Twins>(R"({"id": "a", "ID": "b"})");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->upper, "b");
    EXPECT_EQ(both->lower, "a");
    // No exact match: the first field listed takes it.
    auto loose = decode_lenient<Twins>(R"({"Id": "x"})");
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->upper, "x");
    EXPECT_EQ(loose->lower, std::nullopt);
    // Id equals neither key exactly, so the strict style skips it and upper stays absent, while id
    // still finds its own field.
    auto strict = decode_strict<Twins>(R"({"Id": "x", "id": "y"})");
    ASSERT_TRUE(strict);
    EXPECT_EQ(strict->upper, std::nullopt);
    EXPECT_EQ(strict->lower, "y");
}

TEST(DecodeProperties, AccessorPairsOfEveryShapeAreFilledByLenientOnly) {
    // The four values differ in shape: a record, a list, a number and a text. The same answer goes
    // through both styles, so the difference lies in the style alone.
    const char* json = R"({"Owner": {"Name": "me"}, "Scores": [3, 1], "Level": 4, "Label": "L"})";
    auto lenient = decode_lenient<WithProperties>(json);
    ASSERT_TRUE(lenient) << lenient.error();
    EXPECT_EQ(lenient->owner_.Name, "me");
    EXPECT_EQ(lenient->scores_, (std::vector<std::int32_t>{3, 1}));
    EXPECT_EQ(lenient->level_, 4);
    EXPECT_EQ(lenient->Label, "L");

    // The decode itself succeeds. The strict style passes over these keys as it does over unknown
    // ones, which leaves the defaults in place.
    auto strict = decode_strict<WithProperties>(json);
    ASSERT_TRUE(strict) << strict.error();
    EXPECT_EQ(strict->owner_.Name, std::nullopt);
    EXPECT_TRUE(strict->scores_.empty());
    EXPECT_EQ(strict->level_, 0);
    EXPECT_EQ(strict->Label, std::nullopt);

    // A property value that fails part-way never reaches the setter.
    auto broken = decode_lenient<WithProperties>(R"({"Scores": [3, "x"]})");
    EXPECT_FALSE(broken);
}

// The exception must not leave the decoder: the caller gets a failed result, and the word the test
// looks for has to survive in its message.
TEST(DecodeProperties, ASetterThatThrowsBecomesAnError) {
    auto r = decode_lenient<Refusing>(R"({"Before": "b", "Inner": {"Name": "x"}})");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("refused"), std::string::npos) << r.error();
}

TEST(DecodeRecursion, ARecordHoldingArraysOfItselfDecodes) {
    auto tree = decode_strict<Node>(R"({"Name": "root", "Children": [{"Name": "a", "Children": [{"Name": "a1"}]},
                                                                     {"Name": "b", "Children": []}]})");
    ASSERT_TRUE(tree) << tree.error();
    // The sizes are checked with fatal assertions because the indexing below would read past the
    // end of a shorter vector.
    ASSERT_EQ(tree->Children.size(), 2u);
    ASSERT_EQ(tree->Children[0].Children.size(), 1u);
    EXPECT_EQ(tree->Children[0].Children[0].Name, "a1");
    EXPECT_EQ(tree->Children[1].Name, "b");
}

TEST(DecodeErrors, MessagesNameThePathAndNeverQuoteTheAnswer) {
    auto r = decode_strict<Probe>(R"({"Items": [{"Name": "a"}, {"Name": 5}]})");
    ASSERT_FALSE(r);
    // Positions in a path count from 0, so the second item is Items[1].
    EXPECT_NE(r.error().find("Items[1].Name"), std::string::npos) << r.error();
    EXPECT_NE(r.error().find("expected text"), std::string::npos) << r.error();

    auto top = decode_lenient<std::vector<Inner>>(R"([{"Name": "a"}, {"Name": true}])");
    ASSERT_FALSE(top);
    // With a list at the top there is no field name to begin with, and the path starts at the
    // index.
    EXPECT_NE(top.error().find("[1].Name"), std::string::npos) << top.error();

    auto nested = decode_lenient<User>(R"({"Rank": {"Points": {}}})");
    ASSERT_FALSE(nested);
    EXPECT_NE(nested.error().find("Rank.Points"), std::string::npos) << nested.error();

    // Four ways to break an answer around the same marker word: the text is cut off, a comma is
    // missing, the quotes are missing, or a byte is not UTF-8. Parsers tend to quote what they
    // stumbled over, so the marker is searched for in the message.
    for (const char* leak : {R"({"Code": "s3cr3t-code)", R"({"Code": "s3cr3t-code" "UID": 1})",
                             R"({"Code": s3cr3t-code})", "{\"Code\": \"s3cr3t-code\xff\"}"}) {
        auto bad = decode_lenient<User>(leak);
        ASSERT_FALSE(bad) << leak;
        EXPECT_EQ(bad.error().find("s3cr3t"), std::string::npos) << bad.error();
    }
}

TEST(DecodeLimits, NestingIsCappedAtTheDepthLimit) {
    // The arrays stand under a key Probe does not have, so the tests below also show that depth is
    // counted inside values that are skipped.
    auto nest = [](std::size_t arrays) {
        return "{\"Other\": " + std::string(arrays, '[') + std::string(arrays, ']') + "}";
    };
    // The outer object is one level, so kMaxDepth - 1 arrays reach the limit exactly.
    EXPECT_TRUE(decode_lenient<Probe>(nest(kMaxDepth - 1)));
    EXPECT_TRUE(decode_strict<Probe>(nest(kMaxDepth - 1)));
    auto deep = decode_lenient<Probe>(nest(kMaxDepth));
    ASSERT_FALSE(deep);
    EXPECT_NE(deep.error().find("deeper"), std::string::npos) << deep.error();
    EXPECT_FALSE(decode_strict<Probe>(nest(kMaxDepth)));
    // Far deeper than any stack would take, unbalanced too: an error, not a crash.
    EXPECT_FALSE(decode_lenient<Probe>("{\"Other\": " + std::string(1'000'000, '[')));
    EXPECT_FALSE(decode_lenient<Node>(std::string(500'000, '{') + "}"));
}

TEST(DecodeLimits, NumbersBeyondADoubleAndBrokenUtf8Fail) {
    // The first three numbers exceed a double. They fail even for a lenient text, which would keep
    // the digits, and even under an unknown key. The rest is broken text: a stray byte, an
    // overlong form, an encoded surrogate, a sequence cut short in a value and in a key, escaped
    // surrogates without a proper partner, and a raw control character.
    for (const char* bad : {R"({"Text": 1e400})", R"({"Float": -1e400})", R"({"Other": 1e999})",
                            "{\"Text\": \"\xff\"}", "{\"Text\": \"\xc0\xaf\"}", "{\"Text\": \"\xed\xa0\x80\"}",
                            "{\"Text\": \"\xe2\x82\"}", "{\"\xc3\": 1}", R"({"Text": "\ud800"})",
                            R"({"Text": "\udc00\ud800"})", "{\"Text\": \"a\x01\"}"}) {
        EXPECT_FALSE(decode_lenient<Probe>(bad)) << bad;
        EXPECT_FALSE(decode_strict<Probe>(bad)) << bad;
    }
    // A NUL byte ends the text for some parsers; here it is an error wherever it stands.
    using namespace std::string_literals;
    // The s suffix keeps the bytes after the NUL; as plain literals these texts would end at it.
    // It stands after the value, between two values and inside a text.
    for (const std::string& nul : {"{\"Text\": \"a\"}\0"s, "{\"Text\": \"a\"}\0{\"Int\": 1}"s, "{\"Text\": \"a\0b\"}"s}) {
        EXPECT_FALSE(decode_lenient<Probe>(nul));
        EXPECT_FALSE(JsonArrayHelper::FromJson<Probe>("[" + nul + "]"));
    }
}

TEST(DecodeLimits, TheLargestAnswerReadIsTheByteLimit) {
    // Few items, long texts: the byte limit, not the memory bound, is what this answer meets.
    std::string body = R"([{"ID": "1", "Name_en": ")" + std::string(kMaxAnswerBytes - 40, 'a') + R"("}])";
    body.resize(kMaxAnswerBytes, ' ');
    auto all = decode_lenient<std::vector<InventoryItemSkin>>(body);
    ASSERT_TRUE(all) << all.error();
    EXPECT_EQ(all->size(), 1u);

    // One more blank keeps the text valid JSON, so its size is the one thing left to refuse.
    body += ' ';
    auto over = decode_lenient<std::vector<InventoryItemSkin>>(body);
    ASSERT_FALSE(over);
    EXPECT_NE(over.error().find("limit"), std::string::npos) << over.error();
    EXPECT_TRUE(is_size_refusal(over.error()));
    EXPECT_FALSE(JsonArrayHelper::FromJson<InventoryItemSkin>(body));
}

// Joins copies of one item into an array. Three times {} gives [{},{},{}], and a count of 0 gives
// []. Reserving first avoids regrowing the string over millions of items.
std::string Items(std::size_t n, const std::string& item) {
    std::string body = "[";
    body.reserve(n * (item.size() + 1) + 2);
    for (std::size_t i = 0; i < n; ++i) {
        if (i) body += ',';
        body += item;
    }
    return body + "]";
}

// A skin as the demo server writes it, its number in the identifier and the picture's address.
std::string DemoSkin(std::size_t i) {
    const std::string id = std::to_string(i);
    // The values are texts except for Category, which the strict style skips, so both styles can
    // read the record.
    return R"({"ID":")" + id + R"(","Image":"http://127.0.0.1:40123/skins/img/skin/)" + id +
           R"(.png","Name_en":"Redline","Name_ru":"Красная линия","Price":"12.50","Quality":"Field-Tested",)"
           R"("Rarity":"legendary","Type":"AK-47","IsKnife":"0","Category":2})";
}

TEST(DecodeLimits, ARealInventoryPassesAndTheHostileListIsRefused) {
    constexpr std::size_t skins = 20'000;
    std::string body = "[";
    for (std::size_t i = 0; i < skins; ++i) body += (i ? "," : "") + DemoSkin(i);
    body += "]";
    auto lenient = decode_lenient<std::vector<InventoryItemSkin>>(body);
    ASSERT_TRUE(lenient) << lenient.error();
    ASSERT_EQ(lenient->size(), skins);
    // The last item is checked because it shows that the list was read to its end and in order.
    EXPECT_EQ(lenient->back().ID, std::to_string(skins - 1));
    EXPECT_EQ(lenient->back().Category(), CategoryEnum::StatTrak);
    auto strict = JsonArrayHelper::FromJson<InventoryItemSkin>(body);
    ASSERT_TRUE(strict) << strict.error();
    EXPECT_EQ(strict->size(), skins);

    // 16 MiB of empty records: each would take a whole skin record, so the list is refused
    // once its records pass the bound, a small part of the way into the text.
    const std::string hostile = Items(16u * 1024 * 1024 / 3, "{}");
    // The bound must hold on both routes, since each fills its own list of the same record type.
    for (bool is_strict : {false, true}) {
        auto refused = is_strict ? JsonArrayHelper::FromJson<InventoryItemSkin>(hostile)
                                 : decode_lenient<std::vector<InventoryItemSkin>>(hostile);
        ASSERT_FALSE(refused);
        EXPECT_TRUE(is_size_refusal(refused.error())) << refused.error();
        EXPECT_NE(refused.error().find("MiB"), std::string::npos) << refused.error();
    }
}

TEST(DecodeLimits, TheMemoryBoundCountsEveryListOfTheAnswer) {
    // The largest power of two of records that takes at most 60% of the bound: one such list
    // passes, two side by side do not.
    std::size_t n = 1;
    while (2 * n * sizeof(Node) <= kMaxDecodedBytes * 6 / 10) n *= 2;
    const std::string list = Items(n, "{}");
    auto one = decode_lenient<Node>("{\"Children\": " + list + "}");
    ASSERT_TRUE(one) << one.error();
    EXPECT_EQ(one->Children.size(), n);
    // The same list has just passed alone, so a refusal here means the count carries on from one
    // list to the next.
    auto two = decode_lenient<std::vector<Node>>("[{\"Children\": " + list + "}, {\"Children\": " + list + "}]");
    ASSERT_FALSE(two);
    EXPECT_TRUE(is_size_refusal(two.error())) << two.error();
    // Lists under keys that match no field are skipped unread and count for nothing.
    auto skipped = decode_lenient<Probe>("{\"Other\": " + list + ", \"Also\": " + list + ", \"Numbers\": [1]}");
    ASSERT_TRUE(skipped) << skipped.error();
    EXPECT_EQ(skipped->Numbers.size(), 1u);
}

TEST(DecodeLimits, MangledAnswersNeverCrash) {
    const std::string good = R"({"ID": "1", "UID": "u", "Balance": 12.5, "Rank": {"ID": "2", "Points": 100},)"
                             R"( "PromoBonus": 1, "Extra": [1, {"a": [true, null]}], "TradeLink": "https://t\u00e9"})";
    // The unbroken text has to decode, or the failures below would prove nothing.
    ASSERT_TRUE(decode_lenient<User>(good));
    // The closing brace is the last byte, so a shorter prefix, including the empty one, is
    // incomplete and must fail.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        EXPECT_FALSE(decode_lenient<User>(good.substr(0, cut))) << cut;
        EXPECT_FALSE(decode_strict<User>(good.substr(0, cut))) << cut;
    }
    // The fixed seed gives the same damage on each run, so a crash can be repeated.
    std::mt19937 random(1234);
    // The array has a terminating zero as its last element. The index below is taken modulo one
    // less than the size, which leaves that byte out.
    const char bytes[] = "{}[]\":,.-+eE0129 tfnul\\\x80\xc3\xff";
    for (int round = 0; round < 3000; ++round) {
        std::string mangled = good;
        for (int n = 0; n < 3; ++n)
            mangled[random() % mangled.size()] = bytes[random() % (sizeof bytes - 1)];
        // Either result is fine; what matters is that there is one.
        (void)decode_lenient<User>(mangled).ok();
        (void)decode_strict<User>(mangled).ok();
        (void)decode_lenient<std::vector<Probe>>("[" + mangled + "]").ok();
    }
}

// An empty array is a success with no items, which a caller can tell from a failed decode.
TEST(JsonArrayHelperFromJson, EmptyArrayGivesNoItems) {
    auto r = JsonArrayHelper::FromJson<InventoryItemSkin>("[]");
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->empty());
}

TEST(JsonArrayHelperFromJson, ItemsDecodeStrictlySoPropertiesStayDefault) {
    auto r = JsonArrayHelper::FromJson<InventoryItemSkin>(
        R"([{"ID": "1", "Price": "2.5", "Category": 2}, {"id": "ignored", "ID": "2"}])");
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0].Price, "2.5");
    // The answer says 2, but Category is a property and the strict items leave it at its default.
    // In the second item the lower-case id is skipped for the same strictness about keys.
    EXPECT_EQ((*r)[0].Category(), CategoryEnum::Normal);
    EXPECT_EQ((*r)[1].ID, "2");

    // The items need not be records; plain numbers work with the same call.
    auto numbers = JsonArrayHelper::FromJson<std::int32_t>("[1, 2, 3]");
    ASSERT_TRUE(numbers);
    EXPECT_EQ(*numbers, (std::vector<std::int32_t>{1, 2, 3}));
}

TEST(JsonArrayHelperFromJson, OnlyOneArrayIsAccepted) {
    // Texts that wrapping between "{ \"array\": " and "}" would have turned into a valid wrapper.
    for (const char* bad : {"{}", R"({"array": []})", "null", "5", "\"[]\"", "", "[", "[{\"ID\": 1}]", "[] x",
                            R"([{"ID":"1"}], "array": [{"ID":"evil"}])", R"([{"ID":"1"}], "x": 5)", "[], \"y\": {"}) {
        auto r = JsonArrayHelper::FromJson<InventoryItemSkin>(bad);
        EXPECT_FALSE(r) << bad;
    }
    // The same refusal as the plain decoder's for the same text.
    for (const char* bad : {R"([{"ID":"1"}], "array": [])", "[1] }", "{\"ID\": \"1\"}"}) {
        auto wrapped = JsonArrayHelper::FromJson<InventoryItemSkin>(bad);
        auto plain = decode_lenient<std::vector<InventoryItemSkin>>(bad);
        ASSERT_FALSE(wrapped) << bad;
        ASSERT_FALSE(plain) << bad;
        // The whole messages are compared, so a path or position that differed between the two
        // routes would show up here.
        EXPECT_EQ(wrapped.error(), plain.error()) << bad;
    }
}

TEST(JsonArrayHelperFromJson, ErrorsNameTheAnswersOwnPathsAndPositions) {
    auto r = JsonArrayHelper::FromJson<InventoryItemSkin>(R"([{"ID": "1"}, {"ID": 2}])");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("[1].ID"), std::string::npos) << r.error();
    // The word would appear if the path began at a wrapping key instead of at the answer's own
    // list.
    EXPECT_EQ(r.error().find("array"), std::string::npos) << r.error();

    // The parser counts from the answer's first byte: column 5 is the "x".
    auto broken = JsonArrayHelper::FromJson<InventoryItemSkin>("[{},x]");
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().find("column 5"), std::string::npos) << broken.error();

    // A byte-order mark before the array reads as it does for the plain decoder.
    const std::string bom = "\xEF\xBB\xBF[{\"ID\": \"1\"}]";
    EXPECT_EQ(JsonArrayHelper::FromJson<InventoryItemSkin>(bom).ok(),
              decode_lenient<std::vector<InventoryItemSkin>>(bom).ok());
}
