/*
 * Rethrows the exception being handled so that the catch clauses can sort it by type; with none in
 * flight, the bare throw would call std::terminate.
 */
#include <corba_support/CaughtException.h>

#include <omniORB4/CORBA.h>

#include <exception>

namespace corba_support
{
  std::string caughtExceptionText()
  {
    try
      {
        throw;
      }
    catch (const CORBA::Exception& e)
      {
        return e._name();
      }
    catch (const std::exception& e)
      {
        return e.what();
      }
    catch (...)
      {
        return "an unknown exception";
      }
  }
} // namespace corba_support
