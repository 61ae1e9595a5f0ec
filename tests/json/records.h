/*
 * Declares plain records and enums and, beside them, the compile-time tables that tie JSON keys
 * and enum names to C++ members. The records sit in testrec, while the tables are specializations
 * of Describe and DescribeEnum and so must sit in platform::json, next to the primary templates. A
 * table entry is either a field, bound straight to a data member, or a property, bound to a getter
 * and setter pair or to a member. A member added to a record stays unknown to its table until an
 * entry is added there too.
 */
#pragma once
// Records the decoding tests run on: the shape of the server's shared records, and a probe
// with one field of every supported kind.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/json/json.h"

namespace testrec {

// The numbers are fixed explicitly, and the names are listed again in DescribeEnum below, so a new
// enumerator needs an entry in both places.
enum class PromoBonusStatusEnum { NON_AVAILABLE = 0, AVAILABLE = 1, OBTAINED = 2, WELCOME_AVAILABLE = 3 };
enum class CategoryEnum { Normal = 0, Souvenir = 1, StatTrak = 2 };

struct Rank {
    std::optional<std::string> ID, Image, Points, RangePoints, Title_en, Title_ru;
};

struct User {
    std::optional<std::string> ID, UID, Code, Balance, VcBalance, VcDebit, CurrentBuffer, BufferMax, DailyBonus,
        Skins, Exp, Highscore, InventoryCost;
    testrec::Rank Rank;  // qualified: the member takes the type's name
    std::optional<std::string> TradeLink, Promo;
    // A plain enum, not an optional: a record in which this was never set looks the same as one
    // set to NON_AVAILABLE.
    PromoBonusStatusEnum PromoBonus = PromoBonusStatusEnum::NON_AVAILABLE;
    std::optional<std::string> PromoEntered;
};

struct InventoryItemSkin {
    std::optional<std::string> ID, Image, Name_en, Name_ru, Price, Quality, Rarity, Type, IsKnife;
    // The getter and setter are the way in for the table below, which cannot name the private
    // category_.
    CategoryEnum Category() const { return category_; }
    void SetCategory(CategoryEnum c) { category_ = c; }

private:
    CategoryEnum category_ = CategoryEnum::Normal;
};

struct Inner {
    std::optional<std::string> Name;
};

struct Probe {
    std::optional<std::string> Text;
    // Starts at -1, as Float does, so an untouched member can be told from one that was set to 0.
    std::int32_t Int = -1;
    float Float = -1;
    bool Flag = false;
    PromoBonusStatusEnum Status = PromoBonusStatusEnum::NON_AVAILABLE;
    Inner Nested;
    std::optional<Inner> Maybe;
    std::vector<std::int32_t> Numbers;
    std::vector<Inner> Items;
    CategoryEnum Kind = CategoryEnum::Normal;  // filled through the "Category" property only
};

// A record that holds arrays of itself.
struct Node {
    std::optional<std::string> Name;
    // A vector of the still incomplete Node is allowed here, because Node is complete before any
    // vector member is used.
    std::vector<Node> Children;
};

// Properties of every shape: accessor pairs taking values and references, holding records and
// arrays, and a member marked as a property.
struct WithProperties {
    // Hands out a reference into this object, unlike scores(), which returns a copy; the two pairs
    // give the property entries different signatures to accept.
    const Inner& owner() const { return owner_; }
    void set_owner(const Inner& v) { owner_ = v; }
    std::vector<std::int32_t> scores() const { return scores_; }
    void set_scores(std::vector<std::int32_t> v) { scores_ = std::move(v); }
    std::int32_t level() const { return level_; }
    // Since C++17 noexcept is part of a member function's type, so this setter's pointer type
    // differs from that of the other setters.
    void set_level(std::int32_t v) noexcept { level_ = v; }
    std::optional<std::string> Label;  // listed as a property

    Inner owner_;
    std::vector<std::int32_t> scores_;
    std::int32_t level_ = 0;
};

// Two keys that differ only in letter case.
struct Twins {
    std::optional<std::string> upper, lower;
};

// A setter that refuses, as user code may.
struct Refusing {
    Inner inner() const { return {}; }
    // Throws whatever it is given, and inner() returns a new empty record, so nothing is ever
    // stored.
    void set_inner(Inner) { throw std::runtime_error("refused"); }
    std::optional<std::string> Before;
};

}  // namespace testrec

namespace platform::json {

template <>
struct DescribeEnum<testrec::PromoBonusStatusEnum> {
    using E = testrec::PromoBonusStatusEnum;
    // A static constexpr member is implicitly inline, so several test files can include this
    // header without duplicate definitions.
    static constexpr EnumMember<E> members[] = {
        {E::NON_AVAILABLE, "NON_AVAILABLE"}, {E::AVAILABLE, "AVAILABLE"}, {E::OBTAINED, "OBTAINED"},
        {E::WELCOME_AVAILABLE, "WELCOME_AVAILABLE"}};
};

template <>
struct DescribeEnum<testrec::CategoryEnum> {
    using E = testrec::CategoryEnum;
    static constexpr EnumMember<E> members[] = {
        {E::Normal, "Normal"}, {E::Souvenir, "Souvenir"}, {E::StatTrak, "StatTrak"}};
};

template <>
struct Describe<testrec::Rank> {
    using R = testrec::Rank;
    // Each entry may have its own type, hence a tuple with a deduced type and not an array.
    static constexpr auto fields = std::make_tuple(
        field("ID", &R::ID), field("Image", &R::Image), field("Points", &R::Points),
        field("RangePoints", &R::RangePoints), field("Title_en", &R::Title_en), field("Title_ru", &R::Title_ru));
};

template <>
struct Describe<testrec::User> {
    using U = testrec::User;
    static constexpr auto fields = std::make_tuple(
        field("ID", &U::ID), field("UID", &U::UID), field("Code", &U::Code), field("Balance", &U::Balance),
        field("VcBalance", &U::VcBalance), field("VcDebit", &U::VcDebit), field("CurrentBuffer", &U::CurrentBuffer),
        field("BufferMax", &U::BufferMax), field("DailyBonus", &U::DailyBonus), field("Skins", &U::Skins),
        field("Exp", &U::Exp), field("Highscore", &U::Highscore), field("InventoryCost", &U::InventoryCost),
        field("Rank", &U::Rank), field("TradeLink", &U::TradeLink), field("Promo", &U::Promo),
        field("PromoBonus", &U::PromoBonus), field("PromoEntered", &U::PromoEntered));
};

template <>
struct Describe<testrec::InventoryItemSkin> {
    using S = testrec::InventoryItemSkin;
    // Nine entries point at public members; Category goes through its two functions.
    static constexpr auto fields = std::make_tuple(
        field("ID", &S::ID), field("Image", &S::Image), field("Name_en", &S::Name_en), field("Name_ru", &S::Name_ru),
        field("Price", &S::Price), field("Quality", &S::Quality), field("Rarity", &S::Rarity), field("Type", &S::Type),
        field("IsKnife", &S::IsKnife), property("Category", &S::Category, &S::SetCategory));
};

template <>
struct Describe<testrec::Inner> {
    static constexpr auto fields = std::make_tuple(field("Name", &testrec::Inner::Name));
};

template <>
struct Describe<testrec::Probe> {
    using P = testrec::Probe;
    // Kind is listed under the key "Category" and has no entry under its own name.
    static constexpr auto fields = std::make_tuple(
        field("Text", &P::Text), field("Int", &P::Int), field("Float", &P::Float), field("Flag", &P::Flag),
        field("Status", &P::Status), field("Nested", &P::Nested), field("Maybe", &P::Maybe),
        field("Numbers", &P::Numbers), field("Items", &P::Items), property("Category", &P::Kind));
};

template <>
struct Describe<testrec::Node> {
    // Children holds Nodes again, so this one table describes every level of the tree.
    static constexpr auto fields =
        std::make_tuple(field("Name", &testrec::Node::Name), field("Children", &testrec::Node::Children));
};

template <>
struct Describe<testrec::WithProperties> {
    using W = testrec::WithProperties;
    // Label shows the short form of a property: one pointer to a data member in place of two
    // functions.
    static constexpr auto fields = std::make_tuple(
        property("Owner", &W::owner, &W::set_owner), property("Scores", &W::scores, &W::set_scores),
        property("Level", &W::level, &W::set_level), property("Label", &W::Label));
};

template <>
struct Describe<testrec::Twins> {
    // The keys "ID" and "id" lead to different members, so a lookup that ignored case could not
    // tell upper from lower.
    static constexpr auto fields =
        std::make_tuple(field("ID", &testrec::Twins::upper), field("id", &testrec::Twins::lower));
};

template <>
struct Describe<testrec::Refusing> {
    using R = testrec::Refusing;
    static constexpr auto fields =
        std::make_tuple(field("Before", &R::Before), property("Inner", &R::inner, &R::set_inner));
};

}  // namespace platform::json
