#ifndef COIL_TIMEVALUE_H
#define COIL_TIMEVALUE_H

namespace coil
{
  // A time span in whole seconds and microseconds.
  //
  // Always normalised: |usec| < 1000000 and, for a negative span, both
  // fields carry the sign (-1.5 s is sec -1, usec -500000).
  //
  // The arithmetic operators take non-const references. With a temporary
  // operand they do not apply and the expression falls back to double
  // arithmetic through the conversion operator, giving a double result.
  // There are no comparison operators: comparisons go through double.
  class TimeValue
  {
  public:
    TimeValue(long sec = 0, long usec = 0);

    // Whole seconds and the fraction rounded to the nearest microsecond,
    // halves away from zero. Values beyond the range of long saturate;
    // NaN gives 0.
    TimeValue(double seconds);

    long sec() const { return m_sec; }
    long usec() const { return m_usec; }

    TimeValue operator-(TimeValue& tm);
    TimeValue operator+(TimeValue& tm);
    TimeValue& operator=(double seconds);
    operator double() const;

    // 1, 0 or -1.
    int sign() const;

    // Brings the fields into the normalised form described above.
    void normalize();

  private:
    long m_sec;
    long m_usec;
  };
} // namespace coil

#endif // COIL_TIMEVALUE_H
