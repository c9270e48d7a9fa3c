/*
 * Forwards the host's two calls to the module's USER1 and USERF with every pointer unchanged:
 * User1Function retypes its second, fourth, seventh and tenth arguments for USER1's declaration,
 * and UserfFunction passes all eighteen as void*.
 */
#include <type_traits>

#include "export.h"
#include "zelopen.h"

// The host's two calls into the user subroutines: every argument goes on as it came.
ZEL_EXPORT void User1Function(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6,
                              void* a7, void* a8, void* a9, void* a10, void* a11, void* a12,
                              void* a13, void* a14, void* a15, void* a16, void* a17) {
    USER1(a1, static_cast<zel_double*>(a2), a3, static_cast<zel_real*>(a4), a5, a6,
          static_cast<zel_double*>(a7), a8, a9, static_cast<zel_int*>(a10), a11, a12, a13, a14,
          a15, a16, a17);
}

ZEL_EXPORT void UserfFunction(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6,
                              void* a7, void* a8, void* a9, void* a10, void* a11, void* a12,
                              void* a13, void* a14, void* a15, void* a16, void* a17, void* a18) {
    USERF(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18);
}

// Fails the build if either exported signature differs from the entry types zelopen.h brings in,
// so the host's look-up and the call agree on the argument list.
static_assert(std::is_same_v<decltype(User1Function), zel_user1_entry> &&
                  std::is_same_v<decltype(UserfFunction), zel_userf_entry>,
              "the entry points take the arguments zelopen_entries.h gives them");
