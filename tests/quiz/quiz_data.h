#pragma once
// The demo data the quiz's tests script: slides by identifier, their batches and pictures.

#include <string>
#include <vector>

namespace quiz::testing {

// The picture of slide `id` as the server lists it (segment "/92fx69fdpx2x"), or with the size
// segment of an image quality.
inline std::string SlideImageUrl(int id, const std::string& segment = "/92fx69fdpx2x") {
    return "http://127.0.0.1:1/skins/" + std::to_string(id) + segment + ".png";
}

// One slide record; its price (dollar text) and rarity as given.
inline std::string SlideJson(int id, const std::string& price, const std::string& rarity = "rare") {
    return R"({"ID":")" + std::to_string(id) + R"(","Image":")" + SlideImageUrl(id) + R"(","Name_en":"Skin )" +
           std::to_string(id) + R"(","Name_ru":"Скин )" + std::to_string(id) + R"(","Price":")" + price +
           R"(","Quality":"Field-Tested","Rarity":")" + rarity + R"(","Type":"AK-47","IsKnife":"0","Category":0})";
}

// The slide price when a test sets none: id + 0.25 dollars.
inline std::string DefaultSlidePrice(int id) { return std::to_string(id) + ".25"; }

inline std::string BatchJsonOf(const std::vector<int>& ids) {
    std::string body = "[";
    for (int id : ids) body += (body.size() > 1 ? "," : "") + SlideJson(id, DefaultSlidePrice(id));
    return body + "]";
}

}  // namespace quiz::testing
