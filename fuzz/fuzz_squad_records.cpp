// The squad's answers: the squad list (exact fields) and one soldier with its slots (by name).

#include "fuzz_decode.h"
#include "squad/soldier.h"
#include "squad/squad.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size);
    fuzz::decode_record<squad::Squad::SquadSoldiers>(text);
    fuzz::decode_record<squad::Soldier::TeamSoldier>(text);
    return 0;
}
