/*
 * Solves a zelhost model with SUNDIALS, either CVODE or IDA, so that its results and counters can
 * be set against zelhost's own solver. Network maps the model's non-boundary nodes to unknowns,
 * lays out the Jacobian's compressed-row pattern once, and evaluates the heat flows and their
 * derivatives. The callbacks receive a Problem, whose row_scale and diagonal turn those flows into
 * CVODE's right-hand side T' = flow / C or IDA's residual C T' - flow. solve_with_peer builds its
 * objects inside Resources, so every early return frees them. It then drives the chosen integrator
 * from one output time to the next, hands each node's temperature to the sink, and at the end
 * reads the counters.
 */
#include "sundials_peers.h"

#include "solver/solver.h"

#include <cvode/cvode.h>
#include <ida/ida.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_klu.h>
#include <sunmatrix/sunmatrix_sparse.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>

namespace zelbench {

using namespace zelhost;

namespace {

// The heat balance of the unknown nodes (all but the boundaries) and its Jacobian in
// compressed rows, with the place of every coupling's four entries found once.
class Network {
public:
    // Example: three nodes where only the first is a boundary give unknown_ = {-1, 0, 1} and
    // node_of_ = {1, 2}. temperature_ starts at each node's initial value, and spread rewrites
    // only the boundaries whose profile varies, so a boundary with a constant profile keeps its
    // initial_temperature for the whole run.
    explicit Network(const Model& model) : model_(model) {
        unknown_.assign(model.nodes.size(), -1);
        for (std::size_t i = 0; i < model.nodes.size(); ++i)
            if (!model.nodes[i].boundary) {
                unknown_[i] = static_cast<std::int64_t>(node_of_.size());
                node_of_.push_back(i);
            }
        temperature_.resize(model.nodes.size());
        for (std::size_t i = 0; i < model.nodes.size(); ++i)
            temperature_[i] = model.nodes[i].initial_temperature;
        for (const LinearConductor& c : model.conductors) couplings_.push_back({c.a, c.b, c.conductance, false});
        // Radiative couplings store r.conductance() as g, which multiplies a difference of fourth
        // powers in kelvin rather than a difference of temperatures.
        for (const RadiativeConductor& r : model.radiation) couplings_.push_back({r.a, r.b, r.conductance(), true});
        build_pattern();
    }

    std::size_t size() const { return node_of_.size(); }
    std::int64_t nonzeros() const { return static_cast<std::int64_t>(columns_.size()); }
    double capacitance(std::size_t u) const { return model_.nodes[node_of_[u]].capacitance; }
    bool arithmetic(std::size_t u) const { return model_.nodes[node_of_[u]].arithmetic(); }
    double initial(std::size_t u) const { return model_.nodes[node_of_[u]].initial_temperature; }

    // flow[u]: the heat flowing into unknown u at time t, W.
    void flows(double t, const double* y, double* flow) {
        spread(t, y);
        std::fill(flow, flow + size(), 0.0);
        // Loads on boundary nodes are dropped, since those nodes have no unknown to receive them.
        for (const HeatLoad& load : model_.loads)
            if (unknown_[load.node] >= 0) flow[unknown_[load.node]] += load.power.at(t);
        for (const Coupling& c : couplings_) {
            const double ta = temperature_[c.a], tb = temperature_[c.b];
            double q;
            if (c.radiative) {
                const double ka = ta + celsius_to_kelvin, kb = tb + celsius_to_kelvin;
                const double ka2 = ka * ka, kb2 = kb * kb;
                // The fourth powers are formed as squares of squares.
                q = c.g * (ka2 * ka2 - kb2 * kb2);
            } else {
                q = c.g * (ta - tb);
            }
            // A positive q is heat passing from a to b, so a loses it and b gains it; an end that
            // is a boundary has no row.
            if (unknown_[c.a] >= 0) flow[unknown_[c.a]] -= q;
            if (unknown_[c.b] >= 0) flow[unknown_[c.b]] += q;
        }
    }

    // d flow / d y into the matrix, each row then times row_scale[u] and plus
    // diagonal[u] (CVODE: 1 / C and 0; IDA: -1 and cj C).
    void jacobian(double t, const double* y, SUNMatrix matrix, const std::vector<double>& row_scale,
                  const std::vector<double>& diagonal) {
        spread(t, y);
        fill_pattern(matrix);  // SUNDIALS zeroes the whole matrix, pattern included, before each call
        double* value = SM_DATA_S(matrix);
        // The entries are accumulated with += and -= below, so they are set to zero first.
        std::fill(value, value + nonzeros(), 0.0);
        for (std::size_t k = 0; k < couplings_.size(); ++k) {
            const Coupling& c = couplings_[k];
            // In row a, flow_a = -q, so its derivative is -da on the diagonal and +db in column b.
            // In row b, flow_b = +q, so the signs mirror: -db on the diagonal and +da in column a.
            double da = c.g, db = c.g;  // d q / d Ta, -d q / d Tb
            if (c.radiative) {
                const double ka = temperature_[c.a] + celsius_to_kelvin, kb = temperature_[c.b] + celsius_to_kelvin;
                da = 4.0 * c.g * ka * ka * ka;
                db = 4.0 * c.g * kb * kb * kb;
            }
            const Places& p = places_[k];
            if (unknown_[c.a] >= 0) {
                value[diagonal_place_[unknown_[c.a]]] -= da;
                // ab and ba are none when the other end is a boundary, because that node has no
                // column.
                if (p.ab != none) value[p.ab] += db;
            }
            if (unknown_[c.b] >= 0) {
                value[diagonal_place_[unknown_[c.b]]] -= db;
                if (p.ba != none) value[p.ba] += da;
            }
        }
        const sunindextype* start = SM_INDEXPTRS_S(matrix);
        for (std::size_t u = 0; u < size(); ++u) {
            // Worked example: one unknown with C = 100, tied to a boundary by g = 1, has a raw
            // diagonal of -1. CVODE scales it by 1/C to -0.01 and adds 0. IDA with cj = 2 scales
            // it by -1 to 1 and adds cj C = 200, which gives 201.
            for (sunindextype j = start[u]; j < start[u + 1]; ++j) value[j] *= row_scale[u];
            value[diagonal_place_[u]] += diagonal[u];
        }
    }

    void fill_pattern(SUNMatrix matrix) const {
        std::copy(row_start_.begin(), row_start_.end(), SM_INDEXPTRS_S(matrix));
        std::copy(columns_.begin(), columns_.end(), SM_INDEXVALS_S(matrix));
    }

    // Every node's temperature, boundaries at time t.
    const std::vector<double>& temperatures(double t, const double* y) {
        spread(t, y);
        return temperature_;
    }

private:
    struct Coupling {
        std::size_t a, b;
        double g;  // W/K, or W/K^4 for radiation
        bool radiative;
    };
    // Marks a coupling end with no matrix entry.
    static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    struct Places {
        std::uint32_t ab = none, ba = none;  // row a column b, row b column a
    };

    void spread(double t, const double* y) {
        for (std::size_t u = 0; u < size(); ++u) temperature_[node_of_[u]] = y[u];
        for (std::size_t i = 0; i < model_.nodes.size(); ++i)
            if (model_.nodes[i].boundary && !model_.nodes[i].boundary_temperature.is_constant())
                temperature_[i] = model_.nodes[i].boundary_temperature.at(t);
    }

    // Every row holds its diagonal plus each unknown neighbour. Sorting and then removing
    // duplicates lets parallel couplings between the same two nodes share one entry, for example a
    // linear and a radiative one.
    void build_pattern() {
        std::vector<std::vector<sunindextype>> rows(size());
        for (std::size_t u = 0; u < size(); ++u) rows[u].push_back(static_cast<sunindextype>(u));
        for (const Coupling& c : couplings_)
            if (unknown_[c.a] >= 0 && unknown_[c.b] >= 0) {
                rows[unknown_[c.a]].push_back(unknown_[c.b]);
                rows[unknown_[c.b]].push_back(unknown_[c.a]);
            }
        row_start_.assign(1, 0);
        for (auto& row : rows) {
            std::sort(row.begin(), row.end());
            row.erase(std::unique(row.begin(), row.end()), row.end());
            columns_.insert(columns_.end(), row.begin(), row.end());
            row_start_.push_back(static_cast<sunindextype>(columns_.size()));
            // Frees each row's storage once it has been copied into columns_.
            std::vector<sunindextype>().swap(row);
        }
        // Finds, by binary search within the row's sorted columns, the index of an entry in
        // columns_, which is also its index in the value array.
        const auto place = [&](std::int64_t row, std::int64_t column) {
            const auto first = columns_.begin() + row_start_[row], last = columns_.begin() + row_start_[row + 1];
            return static_cast<std::uint32_t>(std::lower_bound(first, last, column) - columns_.begin());
        };
        diagonal_place_.resize(size());
        for (std::size_t u = 0; u < size(); ++u) diagonal_place_[u] = place(u, u);
        places_.resize(couplings_.size());
        for (std::size_t k = 0; k < couplings_.size(); ++k) {
            const std::int64_t a = unknown_[couplings_[k].a], b = unknown_[couplings_[k].b];
            // Couplings with a boundary end keep their places at none.
            if (a >= 0 && b >= 0) places_[k] = {place(a, b), place(b, a)};
        }
    }

    const Model& model_;
    std::vector<std::int64_t> unknown_;  // by node index: its place among the unknowns, or -1
    std::vector<std::size_t> node_of_;
    std::vector<double> temperature_;    // by node index
    std::vector<Coupling> couplings_;
    std::vector<Places> places_;
    std::vector<sunindextype> row_start_, columns_;
    std::vector<std::uint32_t> diagonal_place_;
};

struct Problem {
    Network network;
    std::vector<double> row_scale, diagonal, flow;
};

// row_scale is 1/C here, so the output is dT/dt for each unknown.
int cvode_rhs(double t, N_Vector y, N_Vector ydot, void* data) {
    auto& p = *static_cast<Problem*>(data);
    double* out = N_VGetArrayPointer(ydot);
    p.network.flows(t, N_VGetArrayPointer(y), out);
    for (std::size_t u = 0; u < p.network.size(); ++u) out[u] *= p.row_scale[u];
    return 0;
}

int cvode_jacobian(double t, N_Vector y, N_Vector, SUNMatrix jacobian, void* data, N_Vector, N_Vector, N_Vector) {
    auto& p = *static_cast<Problem*>(data);
    p.network.jacobian(t, N_VGetArrayPointer(y), jacobian, p.row_scale, p.diagonal);
    return 0;
}

// The residual is zero when the stored heat rate C T' matches the net inflow.
int ida_residual(double t, N_Vector y, N_Vector yp, N_Vector r, void* data) {
    auto& p = *static_cast<Problem*>(data);
    double* out = N_VGetArrayPointer(r);
    const double* rate = N_VGetArrayPointer(yp);
    p.network.flows(t, N_VGetArrayPointer(y), out);
    for (std::size_t u = 0; u < p.network.size(); ++u) out[u] = p.network.capacitance(u) * rate[u] - out[u];
    return 0;
}

int ida_jacobian(double t, double cj, N_Vector y, N_Vector, N_Vector, SUNMatrix jacobian, void* data, N_Vector,
                 N_Vector, N_Vector) {
    auto& p = *static_cast<Problem*>(data);
    // cj depends on IDA's current step size and order, so the diagonal cj C is recomputed on every
    // Jacobian call.
    for (std::size_t u = 0; u < p.network.size(); ++u) p.diagonal[u] = cj * p.network.capacitance(u);
    p.network.jacobian(t, N_VGetArrayPointer(y), jacobian, p.row_scale, p.diagonal);
    return 0;
}

// Everything SUNDIALS hands out, released in the reverse order on every path.
struct Resources {
    SUNContext context = nullptr;
    N_Vector y = nullptr, yp = nullptr, id = nullptr;
    SUNMatrix matrix = nullptr;
    SUNLinearSolver solver = nullptr;
    void* memory = nullptr;
    Peer peer = Peer::cvode;
    ~Resources() {
        // The integrator's memory is freed by the matching integrator's free function, chosen by
        // peer.
        if (memory) peer == Peer::cvode ? CVodeFree(&memory) : IDAFree(&memory);
        if (solver) SUNLinSolFree(solver);
        if (matrix) SUNMatDestroy(matrix);
        for (N_Vector v : {id, yp, y})
            if (v) N_VDestroy(v);
        if (context) SUNContext_Free(&context);
    }
};

// The integrator's counters, read by its getters in PeerCounts' order.
PeerCounts counts_of(void* memory, std::initializer_list<int (*)(void*, long*)> getters) {
    // The values start at zero, so any counters past the getters supplied stay zero. The getters
    // must come in PeerCounts' field order, from steps to iterations.
    long values[6] = {};
    long* value = values;
    for (auto get : getters) get(memory, value++);
    return {values[0], values[1], values[2], values[3], values[4], values[5]};
}

std::string failed(const char* call, int flag) { return std::string(call) + " returned " + std::to_string(flag); }

}  // namespace

std::string solve_with_peer(const Model& model, Peer peer, double tolerance, const OutputSink& output,
                            PeerCounts& counts) {
    Problem p{Network(model), {}, {}, {}};
    const std::size_t n = p.network.size();
    p.row_scale.resize(n);
    p.diagonal.assign(n, 0.0);
    for (std::size_t u = 0; u < n; ++u) {
        // CVODE divides by each unknown's capacitance, so a network with any arithmetic node is
        // refused before any SUNDIALS object is made.
        if (peer == Peer::cvode && p.network.arithmetic(u)) return "CVODE takes no arithmetic nodes; IDA does";
        // For IDA, a scale of -1 together with the diagonal cj C gives the residual's Jacobian, -d
        // flow/d y + cj C.
        p.row_scale[u] = peer == Peer::cvode ? 1.0 / p.network.capacitance(u) : -1.0;
    }

    Resources r;
    r.peer = peer;
    // From here on, any return lets the destructor of Resources release whatever has been created
    // so far.
    if (int flag = SUNContext_Create(nullptr, &r.context)) return failed("SUNContext_Create", flag);
    const auto length = static_cast<sunindextype>(n);
    r.y = N_VNew_Serial(length, r.context);
    // y points into r.y's storage, which the integrators overwrite with each solution, so
    // temperatures(reached, y) reads the current state.
    double* y = N_VGetArrayPointer(r.y);
    for (std::size_t u = 0; u < n; ++u) y[u] = p.network.initial(u);
    r.matrix = SUNSparseMatrix(length, length, p.network.nonzeros(), CSR_MAT, r.context);
    p.network.fill_pattern(r.matrix);
    r.solver = SUNLinSol_KLU(r.y, r.matrix, r.context);
    if (!r.solver) return "SUNLinSol_KLU failed";

    const RunSettings& run = model.run;
    const std::int64_t outputs = output_step_count(run);
    if (peer == Peer::cvode) {
        r.memory = CVodeCreate(CV_BDF, r.context);
        if (int flag = CVodeInit(r.memory, cvode_rhs, 0.0, r.y)) return failed("CVodeInit", flag);
        CVodeSStolerances(r.memory, 0.0, tolerance);
        CVodeSetUserData(r.memory, &p);
        CVodeSetLinearSolver(r.memory, r.solver, r.matrix);
        CVodeSetJacFn(r.memory, cvode_jacobian);
        // Raises the number of internal steps allowed between outputs, for long intervals on large
        // networks.
        CVodeSetMaxNumSteps(r.memory, 1000000);
        for (std::int64_t k = 1; k <= outputs; ++k) {
            double reached = 0.0;
            // CV_NORMAL lets the integrator step past the output time and interpolate back to it.
            // Only negative flags are failures; positive ones are warnings and the loop goes on.
            if (int flag = CVode(r.memory, output_time(run, k), r.y, &reached, CV_NORMAL); flag < 0)
                return failed("CVode", flag);
            output(reached, p.network.temperatures(reached, y));
        }
        counts = counts_of(r.memory, {CVodeGetNumSteps, CVodeGetNumLinSolvSetups, CVodeGetNumJacEvals,
                                      CVodeGetNumErrTestFails, CVodeGetNumNonlinSolvConvFails, CVodeGetNumNonlinSolvIters});
        return {};
    }

    r.yp = N_VNew_Serial(length, r.context);
    r.id = N_VNew_Serial(length, r.context);
    double* id = N_VGetArrayPointer(r.id);
    // In IDA's id vector, 0 marks an algebraic unknown (an arithmetic node) and 1 marks a
    // differential one.
    for (std::size_t u = 0; u < n; ++u) id[u] = p.network.arithmetic(u) ? 0.0 : 1.0;
    // A first guess of the rates; IDACalcIC then balances the arithmetic nodes and sets them.
    double* rate = N_VGetArrayPointer(r.yp);
    p.network.flows(0.0, y, rate);
    // The guess is flow / C for nodes that hold heat and 0 for arithmetic nodes.
    for (std::size_t u = 0; u < n; ++u) rate[u] = p.network.arithmetic(u) ? 0.0 : rate[u] / p.network.capacitance(u);
    r.memory = IDACreate(r.context);
    if (int flag = IDAInit(r.memory, ida_residual, 0.0, r.y, r.yp)) return failed("IDAInit", flag);
    IDASStolerances(r.memory, 0.0, tolerance);
    IDASetUserData(r.memory, &p);
    IDASetId(r.memory, r.id);
    IDASetLinearSolver(r.memory, r.solver, r.matrix);
    IDASetJacFn(r.memory, ida_jacobian);
    IDASetMaxNumSteps(r.memory, 1000000);
    // IDA_YA_YDP_INIT keeps the differential values, solves for the arithmetic nodes' temperatures
    // and the other nodes' rates, and uses the first output time to fix the direction of
    // integration.
    if (int flag = IDACalcIC(r.memory, IDA_YA_YDP_INIT, output_time(run, 1)); flag < 0)
        return failed("IDACalcIC", flag);
    for (std::int64_t k = 1; k <= outputs; ++k) {
        double reached = 0.0;
        if (int flag = IDASolve(r.memory, output_time(run, k), &reached, r.y, r.yp, IDA_NORMAL); flag < 0)
            return failed("IDASolve", flag);
        output(reached, p.network.temperatures(reached, y));
    }
    counts = counts_of(r.memory, {IDAGetNumSteps, IDAGetNumLinSolvSetups, IDAGetNumJacEvals, IDAGetNumErrTestFails,
                                  IDAGetNumNonlinSolvConvFails, IDAGetNumNonlinSolvIters});
    return {};
}

}  // namespace zelbench
