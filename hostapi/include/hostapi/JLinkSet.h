#pragma once

#include <cstddef>
#include <utility>
#include <vector>

class JLinkObj;

// The links attached to one connector of a module, as a snapshot.
class JLinkSet {
  public:
    JLinkSet() = default;
    explicit JLinkSet(std::vector<JLinkObj*> links) : links_(std::move(links)) {}
    int linkCount() const { return static_cast<int>(links_.size()); }
    // The link at index, or null outside the set.
    JLinkObj* linkAt(int index) const;

  private:
    std::vector<JLinkObj*> links_;
};
