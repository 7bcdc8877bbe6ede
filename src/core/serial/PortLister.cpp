/*
 * Defines the abstract port source's destructor out of line.
 */
#include "PortLister.h"

PortLister::~PortLister() = default;
