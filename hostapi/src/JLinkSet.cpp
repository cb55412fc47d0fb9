/*
 * Returns the link at index, or null for an index outside the set.
 */
#include "hostapi/JLinkSet.h"

JLinkObj* JLinkSet::linkAt(int index) const {
    if (index < 0 || index >= linkCount())
        return nullptr;
    return links_[static_cast<size_t>(index)];
}
