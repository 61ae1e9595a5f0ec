// The shell's answers: the user record (by name), the settings (exact fields), the rank, and
// skins in both styles (a bare array by name and through JsonArrayHelper).

#include "fuzz_decode.h"
#include "shell/inventory_records.h"
#include "shell/user_controlller.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size);
    fuzz::decode_record<shell::UserControlller::User>(text);
    fuzz::decode_record<shell::GetSettings::Settings>(text);
    fuzz::decode_record<shell::UserControlller::Rank>(text);
    fuzz::decode_array<shell::Inventory::InventoryItemSkin>(text);
    return 0;
}
