// Every kind of coupling between two nodes, as X(kind), in the order the model's readers
// take them: the model file's [[kind]] entries, its CSV tables of that kind under [tables],
// and the --set keys kind.A-B.KEY name it so, and ZELHOST_COUPLING_LIST(kind) is the list
// of Model that holds it. Beside its lines here a kind has: Reader::read_kind (its entry in
// the file), its CSV table's columns and TableReader::read_kind (model_tables.cpp), its
// law's record (solver/couplings.h), its section of model-format.md and its couplings in
// the fuzzers' model generators.
#pragma once

#define ZELHOST_COUPLING_KINDS(X) X(conductor) X(radiation)

#define ZELHOST_COUPLING_LIST_conductor conductors
#define ZELHOST_COUPLING_LIST_radiation radiation
#define ZELHOST_COUPLING_LIST(kind) ZELHOST_COUPLING_LIST_##kind

// X(kind) for each kind of table a model names under [tables]: the nodes, every kind of
// coupling, the loads.
#define ZELHOST_TABLE_KINDS(X) X(node) ZELHOST_COUPLING_KINDS(X) X(load)
