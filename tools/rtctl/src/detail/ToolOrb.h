// The ORB of a tool's run: every remote call bounded, messages up to the
// limit, destroyed on every way out.
#ifndef RTCTL_DETAIL_TOOLORB_H
#define RTCTL_DETAIL_TOOLORB_H

#include <omniORB4/CORBA.h>

#include <string>

namespace rtctl
{
  namespace detail
  {
    class ToolOrb
    {
    public:
      // programName: argv[0] of the ORB; callTimeoutMs and connectTimeoutMs
      // bound every call and every connection attempt. Per-thread bounds are
      // enabled, so that a thread may bound its own calls more tightly.
      ToolOrb(const char* programName, unsigned long callTimeoutMs, unsigned long connectTimeoutMs,
              unsigned long messageLimit);
      ~ToolOrb();
      ToolOrb(const ToolOrb&) = delete;
      ToolOrb& operator=(const ToolOrb&) = delete;

      CORBA::ORB_ptr get() const { return m_orb.in(); }

    private:
      CORBA::ORB_var m_orb;
    };
  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_TOOLORB_H
