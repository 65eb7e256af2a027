/*
 * Reads and resets a sum it only references, so clear() also zeroes the component's own total().
 */
#include "TallySVC_impl.h"

TallySVC_impl::TallySVC_impl(std::atomic<long long>& sum) : m_sum(sum) {}

TallySVC_impl::~TallySVC_impl() {}

CORBA::LongLong TallySVC_impl::total()
{
  return m_sum.load();
}

void TallySVC_impl::clear()
{
  m_sum.store(0);
}
