// The service routines that the stand-in host exports from its main executable, where the
// library looks for them, as the real host does. Five of them serve the model:
//
//   GENERICINDEX(a, b, c)   a = 0: c receives the number of generic entities (a and b are
//                           not written). a = 1 .. count: b receives the identifier of entity
//                           number a, c receives 0. Any other a: b and c receive 0.
//   GENERIC(id, desc, text2, hgrp, sgrp, reals, integers, n; 4 lengths)
//                           the entity with this identifier: its texts blank-padded to the
//                           lengths passed, its real and integer parameters (only as many as
//                           it has, at most 104 each) and n = the number of reals. An unknown
//                           identifier: blank texts, no parameters, n = 0.
//   NAMAR(name, list, count; length)
//                           the group's node positions, from 1, and their number; an unknown
//                           group gives count 0 and leaves the list alone.
//   NAMEEXP(number, text; length)
//                           the name of the node at position *number, blank-padded (blanks
//                           for a position outside the model).
//   LONGNAME_DLL(short, long, unused, long_length, mode, short_length)
//                           names packed as 8 and 80 characters. mode 1: the node whose name
//                           is the short name gives its long name; mode 2: the node whose long
//                           name is the long name gives its name as the short name; mode 3:
//                           either way round, and both come back. The lengths say how many
//                           characters came back; mode becomes 0 when no node matches (or it
//                           has no long name to give), so nothing is taken back. Only names of
//                           at most 8 characters have a short form.
//
// No routine writes more characters than the hidden lengths say, and a negative length is
// taken as 0. The other 47 routines do nothing and yield 0 or 0.0.
#pragma once

#include <cstdint>

#include "model/model.h"

namespace zelhost {

// The model those five answer from; null (the start) answers as an empty model.
void serve_model(const Model* model);

// While set (by `zelhost replay`), every routine whose arguments the service table types
// hands its call to answer instead of serving the model: the explicit arguments' addresses,
// the characters' lengths then the told lengths, and room for the result. answer writes
// what the host would and returns the result of a REAL (real) or INTEGER (integer) routine.
struct ServiceResult {
    std::int32_t integer = 0;
    float real = 0.0f;
};
using ServiceAnswer = ServiceResult (*)(int slot, void* const* arguments, const std::int64_t* lengths);
void answer_services_with(ServiceAnswer answer);
ServiceAnswer service_answer();
// The host's own answer, as a routine of the table gives it without an answer set in its
// place (the model's, or nothing and zero for the routines it does not serve): what a
// recording answer calls in the middle.
ServiceResult serve_service(int slot, void* const* arguments, const std::int64_t* lengths);

// When on, each call of a routine that the host does not serve is reported on standard error.
void trace_unserved_services(bool on);
void report_unserved_call(const char* name);

}  // namespace zelhost
