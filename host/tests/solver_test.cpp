#include "solver/solver.h"

#include "model/model.h"
#include "network_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <limits>

namespace zelhost {
namespace {

Model model_of(std::vector<Node> nodes) {
    Model model;
    model.nodes = std::move(nodes);
    return model;
}

// Runs to each time in turn and hands back the state there.
template <class Check>
void run_through(const Model& model, std::initializer_list<double> times, Check check) {
    Solver solver(model, model.run.tolerance);
    State state = solver.initial_state();
    for (double t : times) {
        const std::optional<RunFailure> failure = solver.advance_to(state, t);
        ASSERT_FALSE(failure) << failure->message(model);
        check(state);
    }
}

double inf() { return std::numeric_limits<double>::infinity(); }

// The default tolerance bounds the local error of each step; it is chosen to keep runs
// like these within this of the exact solution.
constexpr double accuracy = 0.01;
// Newton's iteration stops once the error it leaves in a stage is below this share of the
// tolerance: a stage's equations hold to that, and with them the energy balance.
constexpr double newton_share = 0.1;

// One node of capacitance C tied by G to a boundary at T0, heated by P from T0:
// T(t) = T0 + P/G * (1 - exp(-G t / C)).
class SingleNode : public testing::TestWithParam<bool> {};

TEST_P(SingleNode, FollowsTheExponentialToTheSteadyState) {
    const bool load_from_library = GetParam();
    const double C = 10.0, G = 0.5, P = 2.0, T0 = 20.0;
    Model model = model_of({free_node("n", C, T0), boundary_node("wall", T0)});
    model.conductors = {{0, 1, G}};
    if (!load_from_library) model.loads = {load(0, P)};
    Solver solver(model, model.run.tolerance);
    State state = solver.initial_state();
    if (load_from_library) state.heat_load[1] = static_cast<float>(P);

    const double rise = P / G, tau = C / G;
    for (int k = 1; k <= 20; ++k) {
        const double t = tau * k;
        ASSERT_FALSE(solver.advance_to(state, t));
        ASSERT_NEAR(state.temperature[1], T0 + rise * (1.0 - std::exp(-t / tau)), accuracy)
            << "t = " << t;
    }
    ASSERT_FALSE(solver.advance_to(state, 2000.0));
    EXPECT_NEAR(state.temperature[1], T0 + rise, 1e-9);
    EXPECT_EQ(state.temperature[2], T0);
}

INSTANTIATE_TEST_SUITE_P(Loads, SingleNode, testing::Bool(),
                         [](const auto& test) { return test.param ? "LibraryLoad" : "ModelLoad"; });

// Two free nodes exchanging heat by conduction and radiation: whatever flows between
// them, their stored energy grows by exactly what the loads put in, and the heat goes
// from hot to cold until both sit at the capacitance-weighted mean.
TEST(TwoNodes, StoreExactlyTheEnergyTheLoadsGiveAndSettleAtTheMean) {
    Model model = model_of({free_node("hot", 40.0, 80.0), free_node("cold", 15.0, -20.0)});
    model.conductors = {{0, 1, 0.3}};
    model.radiation = {{1, 0, 0.1, 0.9, 1.0}};
    model.loads = {load(0, 5.0)};
    Solver solver(model, model.run.tolerance);
    State state = solver.initial_state();
    state.heat_load[2] = 2.5f;
    ASSERT_FALSE(solver.advance_to(state, 60.0));
    const double stored = 40.0 * (state.temperature[1] - 80.0) + 15.0 * (state.temperature[2] + 20.0);
    EXPECT_NEAR(stored, (5.0 + 2.5) * 60.0, 1e-6 * 450.0);
    EXPECT_LT(state.temperature[1] - state.temperature[2], 30.0);

    model.loads.clear();
    run_through(model, {5000.0}, [](const State& s) {
        const double mean = (40.0 * 80.0 + 15.0 * -20.0) / 55.0;
        EXPECT_NEAR(s.temperature[1], mean, 1e-9);
        EXPECT_NEAR(s.temperature[2], mean, 1e-9);
    });
}

// A heated node radiating to a cold sink settles where P = sigma*A*eps*F*(T^4 - Ts^4);
// a node that holds no heat sits there from the first instant.
TEST(Radiation, SteadyStateBalancesTheLoad) {
    const double P = 10.0, area = 0.05, eps = 0.8, F = 0.5, sink = -196.0;
    const double ts = sink + 273.15;
    const double expected = std::sqrt(std::sqrt(P / (5.670374419e-8 * area * eps * F) + ts * ts * ts * ts)) - 273.15;
    for (double capacitance : {5.0, 0.0}) {
        Model model = model_of({free_node("plate", capacitance, 20.0), boundary_node("sink", sink)});
        model.radiation = {{0, 1, area, eps, F}};
        model.loads = {load(0, P)};
        Solver solver(model, model.run.tolerance);
        State state = solver.initial_state();
        if (capacitance == 0.0) EXPECT_NEAR(state.temperature[1], expected, 1e-9 * 273.15) << "at t = 0";
        ASSERT_FALSE(solver.advance_to(state, 5000.0));
        EXPECT_NEAR(state.temperature[1], expected, 1e-9 * 273.15) << "C = " << capacitance;
    }
}

// n -- G1 -- a -- G2 -- wall, a holding no heat: n sees G = G1 G2 / (G1 + G2), and a
// sits where its two flows balance, (G1 Tn + G2 Twall) / (G1 + G2), at every instant.
TEST(ArithmeticNode, PassesTheHeatOnInSeries) {
    const double C = 50.0, G1 = 2.0, G2 = 3.0, T0 = 100.0, wall = 10.0;
    Model model = model_of({free_node("n", C, T0), arithmetic_node("a", -50.0), boundary_node("wall", wall)});
    model.conductors = {{0, 1, G1}, {1, 2, G2}};
    const double tau = C * (G1 + G2) / (G1 * G2);
    Solver solver(model, model.run.tolerance);
    State state = solver.initial_state();
    for (int k = 0; k <= 10; ++k) {
        const double t = 0.5 * tau * k;
        ASSERT_FALSE(solver.advance_to(state, t));
        const double tn = wall + (T0 - wall) * std::exp(-t / tau);
        EXPECT_NEAR(state.temperature[1], tn, accuracy) << "t = " << t;
        EXPECT_NEAR(state.temperature[2], (G1 * state.temperature[1] + G2 * wall) / (G1 + G2), 1e-9) << "t = " << t;
    }
}

// An arithmetic node answers a jump of a table at once: block -- G1 -- film -- G2 -- wall
// with the film holding no heat is block -- G -- wall, G = G1 G2 / (G1 + G2), and a load P on
// the film reaches the block as G1 / (G1 + G2) of P. Sawtooth tables, repeated every
// millisecond, jump at every period's end; the two networks must agree, and the balance close.
TEST(ArithmeticNode, AnswersATableThatJumpsAtOnce) {
    const double C = 100.0, G1 = 10.0, G2 = 30.0;
    const double G = G1 * G2 / (G1 + G2), share = G1 / (G1 + G2);
    const Profile saw{{0.0, 1e-3}, {0.0, 100.0}, 1e-3};
    const struct {
        const char* what;
        bool wall_jumps;
    } cases[] = {{"the wall's temperature jumps", true}, {"a load on the film jumps", false}};
    for (const auto& c : cases) {
        const Profile wall = c.wall_jumps ? saw : Profile::constant(0.0);
        Model series = model_of({free_node("block", C, 0.0), arithmetic_node("film", 0.0), boundary_node("wall", wall)});
        series.conductors = {conductor(0, 1, G1), conductor(1, 2, G2)};
        Model direct = model_of({free_node("block", C, 0.0), boundary_node("wall", wall)});
        direct.conductors = {conductor(0, 1, G)};
        if (!c.wall_jumps) {
            series.loads = {{1, saw}};
            direct.loads = {{0, Profile{saw.times, {0.0, share * 100.0}, saw.period}}};
        }
        Solver s(series, series.run.tolerance), d(direct, direct.run.tolerance);
        State in_series = s.initial_state(), alone = d.initial_state();
        const State start = in_series;
        for (double t : {0.5, 1.0, 2.0}) {
            ASSERT_FALSE(s.advance_to(in_series, t)) << c.what;
            ASSERT_FALSE(d.advance_to(alone, t)) << c.what;
            EXPECT_NEAR(in_series.temperature[1], alone.temperature[1], accuracy) << c.what << ", t = " << t;
        }
        const EnergyFlows& e = in_series.energy;
        const double stored = heat_stored(series, start.temperature, in_series.temperature);
        EXPECT_NEAR(e.model_loads - stored - e.to_boundaries, 0.0, 1e-9 * C) << c.what;
    }
}

// h -- G1 -- a -- G2 -- wall, a holding no heat, h heated by the model's P from 0 degC:
// T_h(t) = P/G (1 - exp(-t/tau)) with G = G1 G2 / (G1 + G2) and tau = C/G. From t1 on the
// library adds q on h and w on the wall itself: T_h tends to (P + q)/G from T_h(t1). The
// loads' energies are exact, the stored heat is C T_h, and the boundary takes the rest;
// the balance closes far below the solver's error in each.
TEST(EnergyFlows, ExactEnergiesThroughAnArithmeticNodeInSeries) {
    const double C = 100.0, G1 = 2.0, G2 = 2.0, P = 10.0, q = 5.0, w = 3.0, t1 = 50.0, t2 = 100.0;
    Model model = model_of({free_node("h", C, 0.0), arithmetic_node("a", 0.0), boundary_node("wall", 0.0)});
    model.conductors = {{0, 1, G1}, {1, 2, G2}};
    model.loads = {load(0, P)};
    const double G = G1 * G2 / (G1 + G2), tau = C / G;
    Solver solver(model, model.run.tolerance);
    State state = solver.initial_state();
    const State start = state;
    for (double t = 10.0; t <= t1; t += 10.0) ASSERT_FALSE(solver.advance_to(state, t));
    state.heat_load[1] = static_cast<float>(q);
    state.heat_load[3] = static_cast<float>(w);
    for (double t = t1 + 10.0; t <= t2; t += 10.0) ASSERT_FALSE(solver.advance_to(state, t));

    const double at_t1 = P / G * (1.0 - std::exp(-t1 / tau));
    const double at_t2 = (P + q) / G + (at_t1 - (P + q) / G) * std::exp(-(t2 - t1) / tau);
    const double loads = P * t2, module = (q + w) * (t2 - t1), stored = C * at_t2;
    const EnergyFlows& e = state.energy;
    EXPECT_NEAR(e.model_loads, loads, 1e-12 * loads);
    EXPECT_NEAR(e.module_loads, module, 1e-12 * module);
    const double measured_stored = heat_stored(model, start.temperature, state.temperature);
    EXPECT_NEAR(measured_stored, stored, C * accuracy);
    EXPECT_NEAR(e.to_boundaries, loads + module - stored, C * accuracy);
    EXPECT_NEAR(e.model_loads + e.module_loads - measured_stored - e.to_boundaries, 0.0, 1e-12 * (loads + module));
}

// A node tied to a boundary that ramps at r K/s lags it by r tau once the start is
// forgotten: T(t) = r (t - tau (1 - exp(-t / tau))).
TEST(BoundaryTable, TheFirstOrderResponseToARamp) {
    const double C = 20.0, G = 0.5, r = 0.1, tau = C / G;
    Model model = model_of({free_node("n", C, 0.0), boundary_node("wall", Profile{{0.0, 1000.0}, {0.0, 100.0}, 0.0})});
    model.conductors = {{0, 1, G}};
    Solver solver(model, model.run.tolerance);
    State state = solver.initial_state();
    for (double t : {10.0, 40.0, 100.0, 400.0, 1000.0}) {
        ASSERT_FALSE(solver.advance_to(state, t));
        EXPECT_NEAR(state.temperature[1], r * (t - tau * (1.0 - std::exp(-t / tau))), accuracy)
            << "t = " << t;
        EXPECT_EQ(state.temperature[2], r * t);
    }
    // After the table the wall holds 100 degC, and the node closes in on it.
    ASSERT_FALSE(solver.advance_to(state, 3000.0));
    EXPECT_NEAR(state.temperature[1], 100.0, 1e-6);
}

// An uncoupled node stores exactly the integral of its load, so a load table between
// output times is integrated exactly only if the steps land on its corners, and a
// periodic table only if the jump back at each period's end falls between two steps.
TEST(LoadTable, StepsLandOnEveryCornerBetweenOutputTimes) {
    const struct {
        const char* what;
        Profile power;
        double energy;  // J by t = 10
    } cases[] = {
        {"a triangle between outputs", Profile{{3.0, 3.5, 4.0}, {0.0, 30.0, 0.0}, 0.0}, 15.0},
        {"a sawtooth with period 2", Profile{{0.0, 1.0}, {10.0, 0.0}, 2.0}, 25.0},
        {"a square wave with period 4", Profile{{0.0, 1.0, 1.0 + 1e-9, 4.0}, {0.0, 0.0, 8.0, 8.0}, 4.0}, 56.0},
    };
    for (const auto& c : cases) {
        Model model = model_of({free_node("n", 2.0, 0.0)});
        model.loads = {HeatLoad{0, c.power}};
        run_through(model, {10.0}, [&](const State& s) {
            EXPECT_NEAR(s.temperature[1], c.energy / 2.0, 1e-7) << c.what;
        });
    }
}

TEST(Profile, InterpolatesHoldsAndRepeats) {
    const Profile once{{1.0, 3.0}, {10.0, 20.0}, 0.0};
    const Profile periodic{{0.0, 1.0}, {10.0, 0.0}, 2.0};
    const Profile ages{{0.0, 10.0}, {0.0, 10.0}, 1e30};
    const struct {
        const Profile* profile;
        double t;
        bool from_left;
        double value, next_breakpoint;
    } cases[] = {
        {&once, -5.0, false, 10.0, 1.0},  {&once, 1.0, false, 10.0, 3.0}, {&once, 2.5, false, 17.5, 3.0},
        {&once, 3.0, true, 20.0, inf()},  {&once, 9.0, false, 20.0, inf()},
        {&periodic, 0.5, false, 5.0, 1.0}, {&periodic, 1.5, false, 0.0, 2.0}, {&periodic, 4.0, true, 0.0, 5.0},
        {&periodic, 4.0, false, 10.0, 5.0}, {&periodic, 6.25, false, 7.5, 7.0},
        // A period far beyond the run's end is no period within it.
        {&ages, 5.0, true, 5.0, 10.0}, {&ages, 5.0, false, 5.0, 10.0}, {&ages, 10.0, true, 10.0, 1e30},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.profile->at(c.t, c.from_left), c.value) << "t = " << c.t;
        EXPECT_EQ(c.profile->next_breakpoint(c.t), c.next_breakpoint) << "t = " << c.t;
    }
}

// Values, slopes and integrals from 0 degC of a table over temperature (linear between the
// points, held beyond them), and the temperature back from an integral.
TEST(TemperatureTable, InterpolatesHoldsAndIntegrates) {
    const TemperatureTable table({10.0, 30.0, 40.0}, {2.0, 6.0, 5.0});
    const struct {
        double t, value, slope, integral;
    } cases[] = {
        {-10.0, 2.0, 0.0, -20.0}, {0.0, 2.0, 0.0, 0.0},   {10.0, 2.0, 0.2, 20.0},
        {20.0, 4.0, 0.2, 50.0},   {30.0, 6.0, -0.1, 100.0}, {40.0, 5.0, 0.0, 155.0}, {50.0, 5.0, 0.0, 205.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table.at(c.t), c.value) << "T = " << c.t;
        EXPECT_EQ(table.slope(c.t), c.slope) << "T = " << c.t;
        EXPECT_EQ(table.integral(c.t), c.integral) << "T = " << c.t;
        EXPECT_NEAR(table.temperature_of_integral(c.integral), c.t, 1e-12 * 273.15) << "T = " << c.t;
    }
    EXPECT_TRUE(std::isnan(table.integral(std::nan(""))));
}

// A conductance linear in temperature, G(T) = g0 + s (T - T0), over the conductor's mean
// temperature carries exactly the integral of G from Tb to Ta. So hot -- k -- m -- G -- cold
// (cold at T0) settles where Kirchhoff's transform says: k (hot - m) = g0 x + s x^2 / 2,
// x = m - T0. Here G's slope makes most of the flow's, and with it in the Jacobian Newton
// balances m from far off in a handful of iterations (ten times as many without).
TEST(ConductanceTable, SettlesWhereKirchhoffsTransformSays) {
    const double k = 1.0, hot = 300.0, cold = -100.0, g0 = 0.01, g1 = 10.0;
    const double s = (g1 - g0) / (hot - cold);
    const double x = (-(g0 + k) + std::sqrt((g0 + k) * (g0 + k) + 2.0 * s * k * (hot - cold))) / s;
    // m at either end of the conductor: each end's derivative has a slope term of its own.
    for (const bool m_first : {true, false})
        for (const double capacitance : {0.0, 50.0}) {
            const std::string what = "C = " + std::to_string(capacitance) + (m_first ? ", m first" : ", m second");
            Model model = model_of({free_node("m", capacitance, 0.0), boundary_node("hot", hot), boundary_node("cold", cold)});
            model.conductors = {{0, 1, k}, {m_first ? 0u : 2u, m_first ? 2u : 0u, g0, TemperatureTable({cold, hot}, {g0, g1})}};
            Solver solver(model, model.run.tolerance);
            State state = solver.initial_state();
            if (capacitance == 0.0) {
                EXPECT_NEAR(state.temperature[1], cold + x, 1e-9 * 273.15) << what << ", balanced at t = 0";
                EXPECT_LE(solver.counts().iterations, 10) << what << ": Newton's iterations to balance the node";
            }
            ASSERT_FALSE(solver.advance_to(state, 2000.0));
            EXPECT_NEAR(state.temperature[1], cold + x, 1e-9 * 273.15) << what;
        }
}

// The integral of a profile from 0 to t, segment by segment between its breakpoints: each
// is linear, so the trapezoid on it is exact.
double integral(const Profile& p, double t) {
    double sum = 0.0;
    for (double a = 0.0; a < t;) {
        const double b = std::min(t, p.next_breakpoint(a));
        sum += 0.5 * (b - a) * (p.at(a, false) + p.at(b, true));
        a = b;
    }
    return sum;
}

// Two nodes of capacitance C exchange heat through a conductance that follows a table over
// time: their difference decays as exp(-2/C times the integral of G). A heat switch that
// closes for 0.2 s inside an output interval, and one that opens and closes every 10 s, are
// followed only if every corner of the table ends a step: a step across the pulse would
// never see it, and one across a jump would take the wrong side of it.
TEST(ConductanceOverTime, TheCornersEndStepsAndTheExchangeIsTheIntegralOfG) {
    const double C = 1.0, hot = 100.0, cold = 0.0;
    const struct {
        const char* what;
        Profile g;
        std::vector<double> times;
    } cases[] = {
        {"a pulse between outputs", Profile{{0.0, 100.0, 100.1, 100.2}, {1e-4, 1e-4, 10.0, 1e-4}, 0.0},
         {50.0, 150.0, 300.0}},
        {"a switch that opens and closes every 10 s",
         Profile{{0.0, 5.0, 5.0 + 1e-9, 10.0}, {1e-3, 1e-3, 0.05, 0.05}, 10.0}, {5.0, 12.5, 40.0}},
    };
    for (const auto& c : cases) {
        Model model = model_of({free_node("hot", C, hot), free_node("cold", C, cold)});
        LinearConductor switched = conductor(0, 1, c.g.at(0.0));
        switched.conductance_over_time = std::make_shared<const Profile>(c.g);
        model.conductors = {switched};
        Solver solver(model, model.run.tolerance);
        std::vector<double> step_ends;
        solver.watch_steps([&](double, const std::vector<double>&, double end, const std::vector<double>&) {
            step_ends.push_back(end);
        });
        State state = solver.initial_state();
        for (const double t : c.times) {
            ASSERT_FALSE(solver.advance_to(state, t)) << c.what;
            const double difference = (hot - cold) * std::exp(-2.0 / C * integral(c.g, t));
            EXPECT_NEAR(state.temperature[1] - state.temperature[2], difference, accuracy) << c.what << ", t = " << t;
            EXPECT_NEAR(state.temperature[1] + state.temperature[2], hot + cold, 1e-9) << c.what << ", t = " << t;
        }
        for (double corner = c.g.next_breakpoint(0.0); corner < c.times.back(); corner = c.g.next_breakpoint(corner))
            EXPECT_NE(std::find(step_ends.begin(), step_ends.end(), corner), step_ends.end())
                << c.what << ": no step ends on the corner at " << corner << " s";
    }
}

// C(T) = c0 + c1 T cooling through G to a sink at Ts has, with c = c0 + c1 Ts,
// G t = -c ln((T - Ts) / (T0 - Ts)) - c1 (T - T0): the temperature at each time is where
// that holds, found by bisection.
TEST(CapacitanceTable, CoolsAlongTheImplicitSolution) {
    const double c0 = 200.0, c1 = 4.0, G = 3.0, sink = -20.0, T0 = 120.0;
    Node node = free_node("n", c0 + c1 * T0, T0);
    node.capacitance_table = TemperatureTable({sink, 200.0}, {c0 + c1 * sink, c0 + 200.0 * c1});
    Model model = model_of({node, boundary_node("sink", sink)});
    model.conductors = {{0, 1, G}};
    const auto time_at = [&](double t) {
        return (-(c0 + c1 * sink) * std::log((t - sink) / (T0 - sink)) - c1 * (t - T0)) / G;
    };
    const auto temperature_at = [&](double time) {
        double low = sink, high = T0;
        for (int i = 0; i < 200; ++i) (time_at(0.5 * (low + high)) > time ? low : high) = 0.5 * (low + high);
        return 0.5 * (low + high);
    };
    // Where C falls fastest, Newton's error, left in the same sense step after step, adds
    // up to a few tenths of the steps' own there.
    const double within = accuracy + 10.0 * newton_share * default_tolerance;
    run_through(model, {100.0, 300.0, 1000.0, 3000.0}, [&](const State& s) {
        EXPECT_NEAR(s.temperature[1], temperature_at(s.time), within) << "t = " << s.time;
    });
}

// A heated node whose capacitance table has a corner, losing heat through a conductance
// table to a boundary: the heat stored is the integral of C over the rise, and it is what
// the loads gave less what the boundary took, to Newton's convergence.
TEST(CapacitanceTable, StoresTheIntegralOfItsCapacitanceAndTheBalanceCloses) {
    Node node = free_node("n", 100.0, 0.0);
    node.capacitance_table = TemperatureTable({0.0, 20.0, 60.0}, {100.0, 500.0, 150.0});
    Model model = model_of({node, boundary_node("wall", 0.0)});
    model.conductors = {{0, 1, 0.5, TemperatureTable({0.0, 100.0}, {0.5, 2.5})}};
    model.loads = {load(0, 40.0)};
    Solver solver(model, model.run.tolerance);
    State state = solver.initial_state();
    const State start = state;
    for (int k = 1; k <= 20; ++k) ASSERT_FALSE(solver.advance_to(state, 100.0 * k));
    const double t = state.temperature[1];
    ASSERT_GT(t, 20.0) << "the run crosses the table's corner";
    const double c = t < 60.0 ? 500.0 - 350.0 * (t - 20.0) / 40.0 : 150.0;
    const double integral = 0.5 * (100.0 + 500.0) * 20.0 + 0.5 * (500.0 + c) * (std::min(t, 60.0) - 20.0) +
                            150.0 * std::max(t - 60.0, 0.0);
    const double stored = heat_stored(model, start.temperature, state.temperature);
    EXPECT_NEAR(stored, integral, 1e-9 * integral);
    const EnergyFlows& e = state.energy;
    EXPECT_NEAR(e.model_loads - stored - e.to_boundaries, 0.0, 1e-7 * e.model_loads);
}

// Steep tables over temperature, as engineers model a melt or a heat switch, and a node
// tied to a boundary far more tightly than rounding tells their temperatures apart: the
// heat the boundaries took is what the loads gave less what the nodes stored, to rounding.
TEST(SteepTables, TheEnergyBalanceClosesAsWithConstants) {
    const struct {
        const char* what;
        Model model;
        double end_time;
        double to_boundaries;  // J, where it is known; else NaN
    } cases[] = {
        {"a pack melting at 10 degC under a swinging sink",
         [] {
             Node pack = free_node("pack", 100.0, 5.0);
             pack.capacitance_table = TemperatureTable({9.0, 10.0, 11.0}, {100.0, 1e5, 100.0});
             Model m = model_of({pack, boundary_node("sink", Profile{{0.0, 1800.0, 3600.0, 5400.0, 7200.0},
                                                                     {0.0, 20.0, 0.0, 20.0, 0.0}})});
             m.conductors = {conductor(0, 1, 5.0)};
             return m;
         }(),
         7200.0, std::nan("")},
        {"a heat switch closing over 3 K",
         [] {
             Model m = model_of({free_node("box", 500.0, 10.0),
                                 boundary_node("sink", Profile{{0.0, 3600.0, 7200.0}, {0.0, 40.0, 0.0}})});
             LinearConductor c = conductor(0, 1, 0.05);
             c.conductance_table = TemperatureTable({18.0, 21.0}, {0.05, 20.0});
             m.conductors = {c};
             return m;
         }(),
         7200.0, std::nan("")},
        {"a node tied to a boundary by 1e300 W/K under -1e6 W",
         [] {
             Model m = model_of({free_node("n", 100.0, 20.0), boundary_node("wall", 20.0)});
             m.conductors = {conductor(0, 1, 1e300)};
             m.loads = {load(0, -1e6)};
             return m;
         }(),
         2000.0, -2e9},
    };
    for (const auto& c : cases) {
        Solver solver(c.model, c.model.run.tolerance);
        State state = solver.initial_state();
        const State start = state;
        for (int k = 1; k <= 100; ++k) {
            const std::optional<RunFailure> failure = solver.advance_to(state, c.end_time * k / 100);
            ASSERT_FALSE(failure) << c.what << ": " << failure->message(c.model);
        }
        const EnergyFlows& e = state.energy;
        const double stored = heat_stored(c.model, start.temperature, state.temperature);
        const double largest = std::max({std::fabs(e.model_loads), std::fabs(stored), std::fabs(e.to_boundaries)});
        EXPECT_NEAR(e.model_loads - stored - e.to_boundaries, 0.0, 1e-12 * largest) << c.what;
        if (!std::isnan(c.to_boundaries)) EXPECT_NEAR(e.to_boundaries, c.to_boundaries, 1e-9 * 2e9) << c.what;
    }
}

// A store melting at 30 degC (180 J/K either side of a peak of 20000 J/K over 0.8 K),
// heated through the melt and cooled back through it, stays as close to a run at a far
// tighter tolerance as the same store of a constant 180 J/K does: the heat a step gets
// wrong in the melt shows in the temperature once the melt is over, and the steps there
// are chosen for it.
TEST(SteepTables, AMeltIsFollowedAsCloselyAsAConstantCapacitance) {
    for (bool melts : {true, false}) {
        const auto run = [&](double tolerance) {
            Node store = free_node("store", 180.0, 20.0);
            if (melts) store.capacitance_table = TemperatureTable({29.6, 30.0, 30.4}, {180.0, 20000.0, 180.0});
            Model model = model_of({store, boundary_node("room", 20.0)});
            model.conductors = {conductor(0, 1, 0.5)};
            model.loads = {{0, Profile{{0.0, 3600.0, 3601.0, 7200.0}, {20.0, 20.0, -20.0, -20.0}}}};
            model.run.tolerance = tolerance;
            std::vector<double> temperatures;
            Solver solver(model, model.run.tolerance);
            State state = solver.initial_state();
            for (int k = 1; k <= 120; ++k) {
                EXPECT_FALSE(solver.advance_to(state, 60.0 * k));
                temperatures.push_back(state.temperature[1]);
            }
            return temperatures;
        };
        const std::vector<double> coarse = run(default_tolerance), fine = run(1e-8);
        double worst = 0.0;
        for (std::size_t k = 0; k < fine.size(); ++k) worst = std::max(worst, std::fabs(coarse[k] - fine[k]));
        // The constant store's own error is 5 mK.
        EXPECT_LT(worst, 0.006) << (melts ? "melting" : "constant");
    }
}

// A node so hot that it settles at once gives up the heat its table says it holds, and the
// node it radiates to takes it: alone, the two keep their energy, to what Newton leaves
// of the stages' equations where the tables' capacitance changes over its last correction.
TEST(CapacitanceTable, ANodeSettlingGivesUpTheHeatItsTableHolds) {
    Node hot = free_node("hot", 1.5, 1e5), block = free_node("block", 70.0, 20.0);
    hot.capacitance_table = TemperatureTable({0.0, 1e5}, {0.5, 1.5});
    block.capacitance_table = TemperatureTable({0.0, 100.0}, {50.0, 150.0});
    Model model = model_of({hot, block});
    model.radiation = {{0, 1, 1.0, 1.0, 1.0}};
    Solver solver(model, model.run.tolerance);
    State state = solver.initial_state();
    const State start = state;
    ASSERT_FALSE(solver.advance_to(state, 10.0));
    EXPECT_NEAR(heat_stored(model, start.temperature, state.temperature), 0.0, 1e-6 * newton_share * 1e5);
    EXPECT_NEAR(state.temperature[1], state.temperature[2], accuracy);
}

// A 1 mg film of 0.001 J/K glued by 1000 W/K to a wall (a microsecond time constant) on
// a slow node: the step follows the slow node, not the film, and both end where the
// exact solution says.
TEST(Stiffness, AMicrosecondNodeCostsAlmostNothing) {
    const double C = 500.0, G = 1.0, wall = 0.0, T0 = 80.0;
    Model model = model_of({free_node("slow", C, T0), free_node("film", 0.001, T0), boundary_node("wall", wall)});
    model.conductors = {{0, 2, G}, {1, 2, 1000.0}, {0, 1, 1e-3}};
    Solver solver(model, model.run.tolerance);
    State state = solver.initial_state();
    for (int k = 1; k <= 100; ++k) ASSERT_FALSE(solver.advance_to(state, 30.0 * k));
    // The film follows the wall within the 1e-3 W/K leak from the slow node.
    const double slow = wall + (T0 - wall) * std::exp(-3000.0 * (G + 1e-3) / C);
    EXPECT_NEAR(state.temperature[1], slow, 10 * default_tolerance);
    EXPECT_NEAR(state.temperature[2], wall + 1e-3 * (slow - wall) / 1000.001, 1e-6);
    EXPECT_LT(solver.counts().steps, 400) << "the film must not set the step";
}

// A node almost without capacitance coupled hard to a boundary rises to it without
// overshoot and ends there exactly, by conduction or by radiation.
TEST(Stiffness, ApproachesTheBoundaryWithoutOvershoot) {
    for (bool radiative : {false, true}) {
        const double wall = 500.0;
        Model model = model_of({free_node("foil", 0.001, 0.0), boundary_node("wall", wall)});
        if (radiative)
            model.radiation = {{0, 1, 1.0, 1.0, 1.0}};
        else
            model.conductors = {{0, 1, 100.0}};
        Solver solver(model, model.run.tolerance);
        State state = solver.initial_state();
        double previous = state.temperature[1];
        for (int k = 1; k <= 20; ++k) {
            ASSERT_FALSE(solver.advance_to(state, 0.0005 * k));
            ASSERT_GE(state.temperature[1], previous - default_tolerance) << "t = " << state.time;
            ASSERT_LE(state.temperature[1], wall + default_tolerance) << "t = " << state.time;
            previous = state.temperature[1];
        }
        ASSERT_FALSE(solver.advance_to(state, 0.1));
        EXPECT_NEAR(state.temperature[1], wall, 1e-9) << (radiative ? "radiation" : "conductor");
    }
}

// A node cooling to a 0 degC sink for a million seconds: its temperature, and with it the
// error estimate, falls through the subnormal numbers to 0, where tolerance / error
// overflows; the step still has a defined size and the run ends, at the sink. Also from a
// subnormal start, and with no error at all (an uncoupled node at rest).
TEST(StepControl, EveryErrorEstimateGivesTheNextStepAndTheRunEnds) {
    const struct {
        const char* what;
        double start, conductance;
    } cases[] = {
        {"cooling to the sink", 20.0, 1.0},
        {"from a subnormal temperature", 1e-310, 1.0},
        {"at rest, uncoupled", 0.0, 0.0},
    };
    for (const auto& c : cases) {
        Model model = model_of({free_node("n", 100.0, c.start), boundary_node("sink", 0.0)});
        if (c.conductance > 0.0) model.conductors = {{0, 1, c.conductance}};
        Solver solver(model, model.run.tolerance);
        State state = solver.initial_state();
        for (int k = 1; k <= 1000000 / 600 + 1; ++k) ASSERT_FALSE(solver.advance_to(state, std::min(600.0 * k, 1e6)));
        EXPECT_EQ(state.time, 1e6) << c.what;
        EXPECT_LT(std::fabs(state.temperature[1]), 1e-300) << c.what;
        EXPECT_LT(solver.counts().steps, 2000) << c.what;
    }
}

// Nodes of negligible capacitance (a heater film of 1e-9 J/K, a panel's skin of 1e-12 J/K)
// settle within far less than a step, so they must behave as arithmetic nodes do: from a
// start far from their balance, and when a load on them jumps, the run goes on with the
// steps of the rest of the network and lands where it lands with arithmetic nodes, to
// what Newton leaves of each stage's equations.
TEST(NegligibleCapacitance, BehavesAsAnArithmeticNodeAtTheCostOfOne) {
    const struct {
        const char* what;
        double capacitance, start;
        bool radiates;
        float heater;  // W, switched on by the library at 250 s and off at 500 s
    } cases[] = {
        {"a heater film on a plate", 1e-9, 20.0, false, 30.0f},
        {"a panel's skin radiating, far from balance at the start", 1e-12, 200.0, true, 0.0f},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<double>> runs[2];
        std::int64_t steps[2] = {0, 0};
        for (int arithmetic = 0; arithmetic < 2; ++arithmetic) {
            Model model = model_of({free_node("plate", 100.0, 20.0),
                                    free_node("film", arithmetic ? 0.0 : c.capacitance, c.start),
                                    boundary_node("space", -100.0)});
            model.conductors = {{0, 1, 2.0}, {0, 2, 0.2}};
            if (c.radiates) model.radiation = {{1, 2, 1.0, 0.9, 1.0}};
            Solver solver(model, model.run.tolerance);
            State state = solver.initial_state();
            const State start = state;
            for (int k = 1; k <= 90; ++k) {
                state.heat_load[2] = k > 25 && k <= 50 ? c.heater : 0.0f;
                const std::optional<RunFailure> failure = solver.advance_to(state, 10.0 * k);
                ASSERT_FALSE(failure) << c.what << ": " << failure->message(model);
                runs[arithmetic].push_back(state.temperature);
            }
            const EnergyFlows& e = state.energy;
            const double in = e.model_loads + e.module_loads;
            EXPECT_NEAR(in - heat_stored(model, start.temperature, state.temperature) - e.to_boundaries, 0.0,
                        1e-4 * newton_share * std::max(in, e.to_boundaries))
                << c.what;
            steps[arithmetic] = solver.counts().steps;
        }
        for (std::size_t k = 0; k < runs[0].size(); ++k)
            for (std::size_t p = 1; p <= 2; ++p)
                ASSERT_NEAR(runs[0][k][p], runs[1][k][p], newton_share * default_tolerance) << c.what << ", node " << p << " at " << 10 * (k + 1) << " s";
        EXPECT_LE(steps[0], steps[1] + 5) << c.what;
    }
}

// A node whose capacitance table is negligible up to 20 degC (1e-9 J/K) and rises from
// there by 100 J/K a kelvin, tied by 1 W/K to a wall that warms from 10 to 40 degC over
// 1000 s: below 20 degC it follows the wall at once, above it lags behind as its capacitance
// says, as a run at a far tighter tolerance does. Settled at each step's start as if its
// capacitance were still negligible, it would follow the wall throughout.
TEST(NegligibleCapacitance, IsWhatTheTableSaysWhereTheNodeIs) {
    const auto run = [](double tolerance) {
        Node node = free_node("n", 1e-9, 10.0);
        node.capacitance_table = TemperatureTable({20.0, 30.0}, {1e-9, 1000.0});
        Model model = model_of({node, boundary_node("wall", Profile{{0.0, 1000.0}, {10.0, 40.0}})});
        model.conductors = {conductor(0, 1, 1.0)};
        model.run.tolerance = tolerance;
        Solver solver(model, model.run.tolerance);
        State state = solver.initial_state();
        std::vector<double> temperatures;
        for (int k = 1; k <= 10; ++k) {
            const std::optional<RunFailure> failure = solver.advance_to(state, 100.0 * k);
            EXPECT_FALSE(failure) << failure->message(model);
            if (failure) break;
            temperatures.push_back(state.temperature[1]);
        }
        return temperatures;
    };
    const std::vector<double> coarse = run(default_tolerance), fine = run(1e-8);
    ASSERT_EQ(coarse.size(), 10u);
    ASSERT_EQ(fine.size(), 10u);
    for (std::size_t k = 0; k < coarse.size(); ++k) EXPECT_NEAR(coarse[k], fine[k], accuracy) << "t = " << 100 * (k + 1);
    EXPECT_LT(coarse.back(), 40.0 - 5.0) << "the node lags behind the wall";
}

// A node so hot that its radiation makes its time constant negligible settles at once, and
// the heat it gives up in doing so is not lost: it warms what the node radiates to. Two
// nodes radiating to each other alone end at the temperature that keeps their energy,
// C1 T1 + C2 T2 = (C1 + C2) T; one radiating to a node that conducts to a wall leaves the
// energy balance closed.
TEST(NegligibleCapacitance, AHotNodeSettlingPassesItsHeatOn) {
    for (bool to_wall : {false, true}) {
        Model model = model_of({free_node("hot", 1.0, 1e5), free_node("block", 100.0, 20.0), boundary_node("wall", 20.0)});
        model.radiation = {{0, 1, 1.0, 1.0, 1.0}};
        if (to_wall) model.conductors = {{1, 2, 0.2}};
        Solver solver(model, model.run.tolerance);
        State state = solver.initial_state();
        const State start = state;
        ASSERT_FALSE(solver.advance_to(state, 10.0));
        if (!to_wall) {
            const double kept = (1.0 * 1e5 + 100.0 * 20.0) / 101.0;
            EXPECT_NEAR(state.temperature[1], kept, accuracy);
            EXPECT_NEAR(state.temperature[2], kept, accuracy);
        }
        const EnergyFlows& e = state.energy;
        EXPECT_NEAR(heat_stored(model, start.temperature, state.temperature) + e.to_boundaries, 0.0, 1e-9 * 1e5)
            << (to_wall ? "to a wall" : "alone");
        if (to_wall) EXPECT_GT(e.to_boundaries, 0.0);
    }
}

// Nodes each of negligible capacitance may make a body that is not: a film on a thin skin,
// heated with no boundary to lose the heat to, warms as one node of their summed
// capacitance. Balanced one at a time, each would throw the other off balance at every
// step, and the run would crawl at steps the error control keeps rejecting.
TEST(NegligibleCapacitance, AGroupWithNowhereToSendItsHeatWarmsAsOneBody) {
    Model model = model_of({free_node("film", 1e-9, 0.0), free_node("skin", 1e-3, 100.0)});
    model.conductors = {{0, 1, 1.0}};
    model.radiation = {{0, 1, 0.5, 0.5, 1.0}};
    model.loads = {load(0, 2.0)};
    Solver solver(model, model.run.tolerance);
    State state = solver.initial_state();
    for (int k = 1; k <= 200; ++k) ASSERT_FALSE(solver.advance_to(state, 10.0 * k));
    const double warmed = (1e-9 * 0.0 + 1e-3 * 100.0 + 2.0 * 2000.0) / (1e-9 + 1e-3);
    EXPECT_NEAR(state.temperature[2], warmed, 1e-9 * warmed);
    EXPECT_LT(solver.counts().rejected, 50);
}

// A radiating plate of 10 x 10 nodes heated in one corner: radiation makes the Jacobian
// change with every step, yet Newton converges with a factorization kept for many of
// them, so a step costs far less than one factorization; the steps and the result stay
// those of the default tolerance.
TEST(Factorization, IsKeptWhileNewtonConvergesWithIt) {
    const std::size_t side = 10;
    std::vector<Node> nodes;
    for (std::size_t i = 0; i < side * side; ++i) nodes.push_back(free_node("p", 50.0, 10.0 + double(i % 7)));
    nodes.push_back(boundary_node("space", -60.0));
    Model model = model_of(nodes);
    for (std::size_t i = 0; i < side * side; ++i) {
        if (i % side + 1 < side) model.conductors.push_back({i, i + 1, 0.5});
        if (i + side < side * side) model.conductors.push_back({i, i + side, 0.5});
        model.radiation.push_back({i, side * side, 0.01, 0.85, 1.0});
    }
    model.loads = {load(0, 20.0)};
    Solver solver(model, model.run.tolerance);
    State state = solver.initial_state();
    for (int k = 1; k <= 30; ++k) ASSERT_FALSE(solver.advance_to(state, 60.0 * k));
    const SolverCounts& counts = solver.counts();
    EXPECT_LT(counts.factorizations * 3, counts.steps) << counts.factorizations << " factorizations in " << counts.steps << " steps";
    // Each of a step's two stages, started from the last step's extrapolated, converges in
    // one iteration or two (from the step's start, in two or three).
    EXPECT_LT(counts.iterations * 5, 16 * counts.steps) << counts.iterations << " iterations in " << counts.steps << " steps";
}

// Couplings drawn at random between 20000 nodes fill any factor of the network's matrix:
// the solver says so before it allocates one, instead of taking gigabytes and hours.
TEST(Network, ThatNoSparseFactorSuitsIsRefusedAtOnce) {
    const std::size_t n = 20000;
    std::vector<Node> nodes(n, free_node("n", 10.0, 20.0));
    nodes.push_back(boundary_node("space", -60.0));
    Model model = model_of(nodes);
    std::uint64_t random = 12345;
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            random = random * 6364136223846793005ull + 1442695040888963407ull;
            const std::size_t j = static_cast<std::size_t>(random >> 33) % n;
            if (j != i) model.conductors.push_back({i, j, 0.5});
        }
    model.conductors.push_back({0, n, 1.0});
    Solver solver(model, model.run.tolerance);
    const std::optional<RunFailure> problem = solver.network_problem();
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->message(model),
              "the network: its couplings join its 20000 nodes so widely that the factor of the solver's matrix would "
              "hold more than 2e+07 entries, the limit; networks whose couplings join near nodes, as a mesh's do, stay "
              "far below it at any size");
    State state = solver.initial_state();
    EXPECT_EQ(solver.advance_to(state, 1.0)->cause, problem->cause);
}

// Sampling the run between the times it is advanced to changes nothing of it: the states
// there are the same bits with or without samples, and each sample is as close to a run
// converged far below the tolerance as a step's end is.
TEST(Advance, SamplesBetweenItsEndsChangeNothing) {
    const double C = 10.0, G = 0.5, P = 2.0, T0 = 20.0;
    Model model = model_of({free_node("n", C, T0), boundary_node("wall", T0)});
    model.conductors = {{0, 1, G}};
    model.radiation = {{0, 1, 0.01, 0.8, 1.0}};
    model.loads = {load(0, P)};
    Solver plain(model, model.run.tolerance), sampled(model, model.run.tolerance);
    State a = plain.initial_state(), b = sampled.initial_state();
    std::vector<double> sample_times;
    for (int i = 1; i < 60; ++i) sample_times.push_back(i * 1.0);
    std::vector<State> samples;
    ASSERT_FALSE(plain.advance_to(a, 60.0));
    ASSERT_FALSE(sampled.advance_to(b, 60.0, sample_times, [&](const State& at) { samples.push_back(at); }));
    EXPECT_EQ(a.temperature, b.temperature);
    EXPECT_EQ(a.energy.to_boundaries, b.energy.to_boundaries);
    EXPECT_EQ(plain.counts().steps, sampled.counts().steps);
    ASSERT_EQ(samples.size(), sample_times.size());
    Model tight = model;
    tight.run.tolerance = 1e-8;
    Solver reference(tight, tight.run.tolerance);
    State r = reference.initial_state();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_FALSE(reference.advance_to(r, sample_times[i]));
        EXPECT_EQ(samples[i].time, sample_times[i]);
        EXPECT_NEAR(samples[i].temperature[1], r.temperature[1], accuracy) << "t = " << sample_times[i];
    }
}

TEST(Advance, EndsExactlyAtTheRequestedTimeAndNeverGoesBack) {
    Model model = model_of({free_node("n", 3.0, 0.0), boundary_node("b", 10.0)});
    model.conductors = {{0, 1, 1.0}};
    Solver solver(model, model.run.tolerance);
    State state = solver.initial_state();
    ASSERT_FALSE(solver.advance_to(state, 0.7));
    EXPECT_EQ(state.time, 0.7);
    const double reached = state.temperature[1];
    const std::int64_t steps = solver.counts().steps;
    ASSERT_FALSE(solver.advance_to(state, 0.5));
    EXPECT_EQ(state.time, 0.7);
    EXPECT_EQ(state.temperature[1], reached);
    EXPECT_EQ(solver.counts().steps, steps);
}

// Steps of 1e288 s and more, 1e300 s from the start: the next step's first guess,
// extrapolated from the last step's times, must not overflow on their products.
TEST(Advance, StepsFarOutInTimeStayFinite) {
    Model model = model_of({free_node("hot", 3600.0, 1000.0), free_node("cold", 1e-3, 0.0)});
    model.conductors = {conductor(0, 1, 1e-300)};
    Solver solver(model, model.run.tolerance);
    State state = solver.initial_state();
    const std::optional<RunFailure> failure = solver.advance_to(state, 1e300);
    ASSERT_FALSE(failure) << failure->message(model);
    EXPECT_LT(solver.counts().steps + solver.counts().rejected, 1000);
}

TEST(Advance, AnUncoupledNodeIntegratesItsLoadInOneStep) {
    Model model = model_of({free_node("n", 4.0, 1.0)});
    model.loads = {load(0, 2.0)};
    Solver solver(model, model.run.tolerance);
    State state = solver.initial_state();
    ASSERT_FALSE(solver.advance_to(state, 10.0));
    EXPECT_EQ(solver.counts().steps, 1);
    EXPECT_NEAR(state.temperature[1], 1.0 + 2.0 * 10.0 / 4.0, 1e-12);
}

// A load that draws more heat than there is: the node falls through absolute zero, and
// the run stops at the step that took it there, keeping the last good state.
TEST(Failure, ATemperatureBelowAbsoluteZeroStopsTheRun) {
    Model model = model_of({free_node("n", 1.0, 20.0), free_node("m", 1.0, 20.0)});
    model.loads = {load(0, -100.0)};
    Solver solver(model, model.run.tolerance);
    State state = solver.initial_state();
    ASSERT_FALSE(solver.advance_to(state, 1.0));
    ASSERT_FALSE(solver.advance_to(state, 2.0));
    const std::optional<RunFailure> failure = solver.advance_to(state, 3.0);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(model), "node 'n' at t = 3 s: the temperature fell below absolute zero, to -280.000 degC");
    EXPECT_EQ(state.time, 2.0);
    EXPECT_NEAR(state.temperature[1], -180.0, 1e-9);
}

// A tolerance below the rounding of the temperatures cannot be met by any step: the run
// stops where the steps became too short to matter, instead of crawling on.
TEST(Failure, AToleranceNoStepCanMeetStopsTheRun) {
    Model model = model_of({free_node("n", 1.0, 300.0), boundary_node("b", 20.0)});
    model.conductors = {{0, 1, 1.0}};
    model.run.tolerance = 1e-20;
    Solver solver(model, model.run.tolerance);
    State state = solver.initial_state();
    const std::optional<RunFailure> failure = solver.advance_to(state, 10.0);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->position, 1u);
    EXPECT_LT(failure->time, 1e-9);
    EXPECT_EQ(failure->cause.rfind("the step cannot meet the tolerance of 1e-20 K (error estimate ", 0), 0u)
        << failure->cause;
}

// What the module writes into temperatures is checked as its loads are: a boundary node's
// value would reach the CSV's row before the solver sets it again.
TEST(Failure, WhatTheModuleWroteThatIsNotANumberNamesItsNodeAndRoutine) {
    Model model = model_of({free_node("n", 1.0, 20.0), free_node("heater", 1.0, 20.0), boundary_node("wall", 5.0)});
    Solver solver(model, model.run.tolerance);
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::size_t position;
        double temperature;
        float load;
        const char* message;
    } cases[] = {
        {2, 20.0, std::numeric_limits<float>::quiet_NaN(),
         "node 'heater' at t = 40 s: the module wrote a heat load of NaN W in USERF"},
        {2, 20.0, -std::numeric_limits<float>::infinity(),
         "node 'heater' at t = 40 s: the module wrote a heat load of -inf W in USERF"},
        {3, std::nan(""), 0.0f, "node 'wall' at t = 40 s: the module wrote a temperature of NaN degC in USERF"},
        {1, inf, 0.0f, "node 'n' at t = 40 s: the module wrote a temperature of +inf degC in USERF"},
        {3, -inf, 0.0f, "node 'wall' at t = 40 s: the module wrote a temperature of -inf degC in USERF"},
    };
    for (const auto& c : cases) {
        State state = solver.initial_state();
        state.time = 40.0;
        EXPECT_FALSE(check_module_writes(state, "USER1"));
        state.temperature[c.position] = c.temperature;
        state.heat_load[c.position] = c.load;
        const std::optional<RunFailure> failure = check_module_writes(state, "USERF");
        ASSERT_TRUE(failure) << c.message;
        EXPECT_EQ(failure->message(model), c.message);
    }
}

struct OutputTimesCase {
    double end_time, step;
    std::vector<double> times;
};

class OutputTimes : public testing::TestWithParam<OutputTimesCase> {};

TEST_P(OutputTimes, SampleEveryStepAndEndOnTheEndTime) {
    RunSettings run;
    run.end_time = GetParam().end_time;
    run.output_step = GetParam().step;
    const std::vector<double>& expected = GetParam().times;
    ASSERT_EQ(output_step_count(run), static_cast<std::int64_t>(expected.size()) - 1);
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(output_time(run, k), expected[k]) << "k = " << k;
}

INSTANTIATE_TEST_SUITE_P(Runs, OutputTimes,
                         testing::Values(OutputTimesCase{3.0, 1.0, {0.0, 1.0, 2.0, 3.0}},
                                         OutputTimesCase{10.0, 4.0, {0.0, 4.0, 8.0, 10.0}},
                                         // 0.3 / 0.1 is 2.9999999999999996: still three steps
                                         OutputTimesCase{0.3, 0.1, {0.0, 0.1, 0.2, 0.3}},
                                         OutputTimesCase{1.0, 5.0, {0.0, 1.0}}));

}  // namespace
}  // namespace zelhost
