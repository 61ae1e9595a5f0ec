/*
 * Builds one skin's JSON object from defaults that a test overrides by name, so a test spells out
 * only the fields it is about.
 */
#pragma once
// Skin records as the server writes them, for the tests of the screens that list skins.

#include <string>

namespace skins_json {

struct SkinFields {
    std::string id = "17";
    std::string name_en = "Redline";
    std::string name_ru = "Красная линия";
    std::string type = "AK-47";
    std::string price = "12.5";
    std::string rarity = "legendary";
    std::string quality = "Field-Tested";
    std::string knife = "0";
    int category = 0;
};

inline std::string ImageUrl(const std::string& id) { return "http://127.0.0.1:1/img/" + id + ".png"; }

// Values are inserted unescaped, so they must not contain quotes or backslashes. Category is a
// bare number, the others are quoted.
inline std::string Skin(const SkinFields& s) {
    return R"({"ID":")" + s.id + R"(","Image":")" + ImageUrl(s.id) + R"(","Name_en":")" + s.name_en +
           R"(","Name_ru":")" + s.name_ru + R"(","Price":")" + s.price + R"(","Quality":")" + s.quality +
           R"(","Rarity":")" + s.rarity + R"(","Type":")" + s.type + R"(","IsKnife":")" + s.knife +
           R"(","Category":)" + std::to_string(s.category) + "}";
}

}  // namespace skins_json
