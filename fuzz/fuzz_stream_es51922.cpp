// Arbitrary bytes as an ES51922 stream: its packet decoder, its framer and the rendered replies.
#include "stream_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return -1;
    stream_fuzz::Run("es51922", data, size);
    return 0;
}
