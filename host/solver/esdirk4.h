// ESDIRK4(3)6L[2]SA of Kennedy and Carpenter: six stages, the first explicit (the step's
// start) and the other five implicit with one diagonal coefficient gamma = 1/4, so that all
// of them share one matrix C - gamma h J. It is fourth order, L-stable and stiffly accurate
// (the last stage is the step's end), with an embedded third-order solution whose
// difference, filtered through the stage matrix as TR-BDF2's is, says how far off each
// node's temperature may be. At tight tolerances its order takes far fewer steps than
// TR-BDF2's second order does for the same error.
#pragma once

#include "solver/settling.h"
#include "solver/step_method.h"

#include <array>
#include <vector>

namespace zelhost {

class Esdirk4 final : public StepMethod {
public:
    static constexpr int stages = 6;

    Esdirk4(Network& network, StageSolver& solver, double tolerance);

    StepAttempt attempt(State& state, double h, double end_time, Systems systems, bool from_history) override;
    const std::vector<double>& start() const override { return stage_[0]; }
    std::vector<double>& end() override { return stage_[stages - 1]; }
    void accepted(const std::vector<float>& heat_load) override;
    bool continues_to(const State& state) const override;
    void forget() override { history_.valid = false; }
    int error_order() const override { return 4; }

private:
    // The first guess of stage i: the quadratic through the three points solved last (of
    // this step, and before them the last step's), or fewer where fewer are known.
    void predict(int i, double t0, double h, std::vector<double>& t) const;

    Network& network_;
    StageSolver& solver_;
    Settling settling_;

    // By position: each stage's temperatures (the first the step's start, the last its end)
    // and the flows each stage has, from the equation it satisfies.
    std::array<std::vector<double>, stages> stage_, flows_;
    std::vector<double> error_estimate_;  // by unknown
    double t0_ = 0.0, h_ = 0.0, t1_ = 0.0;  // the last attempt's
    // The last accepted step: its times, its last stages but one, the loads over it.
    struct History {
        bool valid = false;
        double t0 = 0.0, h = 0.0, t1 = 0.0;
        std::vector<double> y4, y5, y6;  // by position: stages 4, 5 and the end
        std::vector<float> heat_load;
    } history_;
};

}  // namespace zelhost
