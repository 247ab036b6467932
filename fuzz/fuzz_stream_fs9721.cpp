// Arbitrary bytes as an FS9721 stream: its packet decoder, its framer and the rendered replies.
#include "stream_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return -1;
    stream_fuzz::Run("fs9721", data, size);
    return 0;
}
