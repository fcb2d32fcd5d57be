// The pool and the combined job as text, for a person and for tests: each
// pooled job with its pages, each node of the combined job in order with its
// key (the position of its item in the tree, "dead" for a key that names no
// item of the tree), name, node flags, page flags, sheet number and position
// and its three file names; a file named by a node that CMB_FOLDER lacks is
// marked "(missing)" (a job node's third name is its key in the store, no
// file of CMB_FOLDER).
#pragma once

#include <string>

namespace zv::arr {

class COrleskDoc;
class CMultiTree;

std::string DumpArrangement(const COrleskDoc& doc, const CMultiTree* tree);

}  // namespace zv::arr
