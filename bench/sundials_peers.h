// The same model solved by SUNDIALS, as a thermal engineer would set it up instead of
// zelhost: CVODE (variable-order BDF, Newton, KLU sparse direct solver, analytic sparse
// Jacobian) for networks whose nodes all hold heat, IDA (the same, for the implicit form
// C T' = f(T, t)) for any network, arithmetic nodes included.
//
// Tolerances are absolute, in kelvin, with no relative part, as zelhost's are; SUNDIALS
// measures them in the root mean square over the nodes, zelhost in the largest node, so
// the two are compared at matched error, never at equal tolerance.
#pragma once

#include "model/model.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelbench {

enum class Peer { cvode, ida };

struct PeerCounts {
    std::int64_t steps = 0;
    std::int64_t setups = 0;           // linear solver setups: each one a KLU factorization
    std::int64_t jacobians = 0;        // Jacobian evaluations
    std::int64_t error_failures = 0;   // steps the error test rejected
    std::int64_t newton_failures = 0;  // steps whose Newton iteration failed
    std::int64_t iterations = 0;       // Newton's: each one evaluation of the flows and one solve
};

// Called at each output time after 0 with every node's temperature, by node index
// (boundary nodes at their imposed value).
using OutputSink = std::function<void(double time, const std::vector<double>& temperature)>;

// Empty on success, else what SUNDIALS reported.
std::string solve_with_peer(const zelhost::Model& model, Peer peer, double tolerance, const OutputSink& output,
                            PeerCounts& counts);

}  // namespace zelbench
