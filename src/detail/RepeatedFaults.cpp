/*
 * Limits how often the same fault text is logged: occurred gives the verdict and counts what was
 * held back, and describe puts that count into words.
 */
#include "image_port/RepeatedFaults.h"

#include <algorithm>

namespace USM
{
  const RepeatedFaults::Clock::duration RepeatedFaults::quietPeriod = std::chrono::minutes(1);

  RepeatedFaults::Verdict RepeatedFaults::occurred(const std::string& text, Clock::time_point now)
  {
    auto known = std::find_if(m_faults.begin(), m_faults.end(),
                              [&](const Fault& fault) { return fault.text == text; });
    if (known == m_faults.end())
      {
        // A full list gives up the entry logged longest ago together with its count, so that text
        // counts as new if it returns.
        if (m_faults.size() >= remembered)
          m_faults.erase(
            std::min_element(m_faults.begin(), m_faults.end(), [](const Fault& a, const Fault& b) {
              return a.loggedAt < b.loggedAt;
            }));
        m_faults.push_back(Fault{text, now, 0});
        return Verdict{true, 0};
      }
    // The period runs from the last logged occurrence: after one at 0 s, those at 20 s and 40 s
    // are counted, and one at 60 s is logged with a count of 2.
    if (now - known->loggedAt < quietPeriod)
      {
        ++known->unlogged;
        return Verdict{false, known->unlogged};
      }
    const Verdict verdict{true, known->unlogged};
    known->loggedAt = now;
    known->unlogged = 0;
    return verdict;
  }

  std::string RepeatedFaults::describe(const std::string& text, const Verdict& verdict)
  {
    if (verdict.unlogged == 0)
      return text;
    return text + " (repeated " + std::to_string(verdict.unlogged) +
           " times since it was last logged)";
  }
} // namespace USM
