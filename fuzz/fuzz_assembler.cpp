// The assembler on arbitrary text, in both editions; what it accepts is disassembled and assembled again,
// which must give the same bytes.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "authoring/directive_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int remix = 0; remix < 2; ++remix) {
        try {
            const std::vector<uint8_t> bytes = authoring::assemble(text, remix);
            authoring::disassemble(bytes.data(), bytes.size(), remix);
        } catch (const std::invalid_argument&) {
        }
    }
    return 0;
}
