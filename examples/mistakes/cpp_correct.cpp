// Every routine zelopen.h declares with its arguments, called as it should be; GENERIC's
// and USER_TINTERPINIT's lengths taken from the character arrays.
#include "zelopen.h"

namespace {
zel_int zero = 0, identifier, third, count, list[10], long_length, mode;
char desc[80], text2[80], hgrp[7], sgrp[7], name[7], long_name[80];
zel_real reals[104], packed[20], screened[20];
zel_int integers[104];
}  // namespace

extern "C" void USER1(void*, zel_double*, void*, zel_real*, void*, void*, zel_double*, void*, void*, zel_int*,
                      void*, void*, void*, void*, void*, void*, void*) {
    GENERICINDEX(&zero, &identifier, &count);
    GENERIC(&identifier, desc, text2, hgrp, sgrp, reals, integers, &count);
    NAMAR(hgrp, list, &count, zel_len{7});
    NAMEEXP(name, zel_len{7}, &third);
    LONGNAME(name, long_name, &third, &long_length, &mode, zel_len{7}, zel_len{80});
    CHARREAL(desc, packed, screened, "CHARTOREAL", zel_len{80}, zel_len{10});
    USER_TINTERPINIT(name);
    TUNITS(&zero, &zero, &zero, &zero, &zero, &zero);
    PELTIER(&zero, zel_len{1});  // the host's own argument list: any compiles
}
