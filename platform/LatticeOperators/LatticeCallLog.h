#pragma once
// A log of the calls made into the lattice library, for tests that check what a run
// passes. Off by default; when on, every logged entry point appends one entry with its
// name and its scalar arguments in the order of its signature.
#include <string>
#include <vector>

namespace lattice::calllog {

struct Entry {
  std::string function;         // the entry point's name, without namespace
  std::vector<long long> ints;  // its integer arguments, in order
  std::vector<double> reals;    // its real arguments, in order
};

// Turns the log on or off; turning it on empties it.
void Enable(bool iOn);
bool IsEnabled();
// The entries since the log was turned on.
std::vector<Entry> Entries();
// Appends an entry when the log is on. Safe from several threads.
void Append(std::string iFunction, std::vector<long long> iInts, std::vector<double> iReals);

}  // namespace lattice::calllog
