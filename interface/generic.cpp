#include "character.h"
#include "forwarders.h"

// GENERIC tells the host a description and a second text of 80 characters and group names
// of 7, whatever its caller's lengths are; its usual call, with exactly these lengths, goes
// straight on to the forwarder (generic_entry.S). Called with other lengths, it comes to one
// of these two, with its caller's arguments.

namespace {
constexpr zel_len description_length = 80;
constexpr zel_len group_length = 7;
}  // namespace

extern "C" {

// Every variable at least as long as the host is told: handed on as it is.
ZEL_INTERNAL void zel_generic_with_host_lengths(zel_int* igen, char* desc, char* text2, char* hgrp,
                                                char* sgrp, zel_real* rvals, zel_int* ivals,
                                                zel_int* n);
void zel_generic_with_host_lengths(zel_int* igen, char* desc, char* text2, char* hgrp, char* sgrp,
                                   zel_real* rvals, zel_int* ivals, zel_int* n) {
    GENERICC(igen, desc, text2, hgrp, sgrp, rvals, ivals, n, description_length, description_length,
             group_length, group_length);
    ZEL_NOT_A_TAIL_CALL();
}

// A variable shorter than the host is told: the host works on a scratch copy of it, padded
// with blanks, which is assigned back afterwards.
ZEL_INTERNAL void zel_generic_with_scratch(zel_int* igen, char* desc, char* text2, char* hgrp,
                                           char* sgrp, zel_real* rvals, zel_int* ivals, zel_int* n,
                                           zel_len desc_length, zel_len text2_length,
                                           zel_len hgrp_length, zel_len sgrp_length);
void zel_generic_with_scratch(zel_int* igen, char* desc, char* text2, char* hgrp, char* sgrp,
                              zel_real* rvals, zel_int* ivals, zel_int* n, zel_len desc_length,
                              zel_len text2_length, zel_len hgrp_length, zel_len sgrp_length) {
    zel::FixedLengthArgument<description_length> host_desc(desc, desc_length);
    zel::FixedLengthArgument<description_length> host_text2(text2, text2_length);
    zel::FixedLengthArgument<group_length> host_hgrp(hgrp, hgrp_length);
    zel::FixedLengthArgument<group_length> host_sgrp(sgrp, sgrp_length);
    GENERICC(igen, host_desc.text(), host_text2.text(), host_hgrp.text(), host_sgrp.text(), rvals,
             ivals, n, description_length, description_length, group_length, group_length);
    host_desc.copy_back();
    host_text2.copy_back();
    host_hgrp.copy_back();
    host_sgrp.copy_back();
}

}  // extern "C"
