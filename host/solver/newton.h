// Newton's method on a step method's implicit equations, with a factorization kept across
// iterations, stages and steps while its measured convergence says it still serves (as
// CVODE does). A stage's equation, by unknown u, is
//     E_u(y) - d f_u(y, time) = constant_u,
// E the stored heat and f the flows; a balance (d = 1) is f_u(y, time) = 0 on the balanced
// unknowns alone. Any method whose stages take that form solves them here.
#pragma once

#include "solver/network.h"
#include "solver/sparse_ldu.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zelhost {

struct SolverCounts {
    std::int64_t steps = 0;           // accepted
    std::int64_t rejected = 0;        // by the error estimate or a Newton iteration that failed
    std::int64_t factorizations = 0;  // numeric LU factorizations
    std::int64_t iterations = 0;      // Newton's: each one evaluation of the flows and one solve
};

// A matrix on the network's pattern and its factorization, kept while it serves: for the
// stages C - d J, with J the Jacobian of the flows at some recent temperatures and d the
// coefficient it was made with; for balancing, -J on the balanced rows.
struct LinearSystem {
    std::vector<double> values;  // in the order of the pattern
    SparseLdu lu;
    bool factored = false;
    double coefficient = 0.0;       // d
    std::int64_t made_at_step = 0;  // the accepted steps when it was made
    // Newton's convergence rate measured with it (the ratio of successive corrections),
    // carried from stage to stage and step to step, and the coefficient it was measured at.
    // At another coefficient d, a stiff node's error shrinks by |d / coefficient - 1| an
    // iteration however good the Jacobian, so the rate carried there is at least that.
    double rate = 1.0;
    double rate_coefficient = 0.0;
    // By unknown, for the stages: the capacitance the matrix was made with.
    std::vector<double> capacitance;
};

// The stages' and the balance's systems of one line of steps.
struct Systems {
    LinearSystem& stages;
    LinearSystem& balance;
};

class StageSolver {
public:
    StageSolver(const Network& network, double tolerance, SolverCounts& counts);

    // The constant side of a stage's equation, by unknown, set by the method before solve.
    std::vector<double> constant;

    // Solves a stage (balanced null) or the balance of the balanced unknowns (d = 1) for
    // the temperatures t, from the values t holds, at (time, from_left).
    std::optional<RunFailure> solve(LinearSystem& system, std::vector<double>& t, const std::vector<float>& heat_load,
                                    double time, bool from_left, double d, const std::vector<char>* balanced);
    // A new Jacobian at t and a new factorization with coefficient d.
    std::optional<RunFailure> refresh(LinearSystem& system, const std::vector<double>& t, double time, bool from_left,
                                      double d, const std::vector<char>* balanced);

private:
    // What some of Newton's iterations with one matrix came to: converged; slow (shrinking
    // corrections, not yet small enough); diverging (growing corrections); failed (a
    // temperature that is not a number).
    enum class Solved { converged, slow, diverging, failed };
    Solved iterate(LinearSystem& system, std::vector<double>& t, const std::vector<float>& heat_load, double time,
                   bool from_left, double d, const std::vector<char>* balanced, int iterations, RunFailure& failure);
    bool capacitance_held(const LinearSystem& system, const std::vector<double>& t) const;

    const Network& network_;
    double tolerance_;
    SolverCounts& counts_;
    std::size_t entries_;
    std::vector<double> correction_;     // by unknown: the residual, solved in place
    std::vector<double> iterate_flows_;  // by position
    std::vector<double> guess_;          // by position: where a stage's iteration started
};

}  // namespace zelhost
