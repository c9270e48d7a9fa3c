#include "character.h"
#include "forwarders.h"

namespace {

constexpr zel_len description_length = 80;
constexpr zel_len group_length = 7;

// A caller whose variables are shorter than the host is told: the host works on scratch
// copies of the short ones, which are assigned back afterwards.
[[gnu::noinline, gnu::cold]] void generic_with_short_variables(
    zel_int* igen, char* desc, char* text2, char* hgrp, char* sgrp, zel_real* rvals,
    zel_int* ivals, zel_int* n, zel_len desc_length, zel_len text2_length, zel_len hgrp_length,
    zel_len sgrp_length) {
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

}  // namespace

// GENERIC called with lengths other than the host's (generic_entry.S takes the usual call).
// Description and second text of 80 characters, group names of 7: the host is told these
// lengths whatever the caller's are. The caller's lengths only decide whether its own
// variables are long enough to be handed on as they are.
extern "C" ZEL_INTERNAL void zel_generic_general(zel_int* igen, char* desc, char* text2,
                                                 char* hgrp, char* sgrp, zel_real* rvals,
                                                 zel_int* ivals, zel_int* n, zel_len desc_length,
                                                 zel_len text2_length, zel_len hgrp_length,
                                                 zel_len sgrp_length);
void zel_generic_general(zel_int* igen, char* desc, char* text2, char* hgrp, char* sgrp,
                         zel_real* rvals, zel_int* ivals, zel_int* n, zel_len desc_length,
                         zel_len text2_length, zel_len hgrp_length, zel_len sgrp_length) {
    if ((desc_length < description_length) | (text2_length < description_length) |
        (hgrp_length < group_length) | (sgrp_length < group_length)) {
        generic_with_short_variables(igen, desc, text2, hgrp, sgrp, rvals, ivals, n, desc_length,
                                     text2_length, hgrp_length, sgrp_length);
        return;
    }
    GENERICC(igen, desc, text2, hgrp, sgrp, rvals, ivals, n, description_length, description_length,
             group_length, group_length);
    ZEL_NOT_A_TAIL_CALL();
}
