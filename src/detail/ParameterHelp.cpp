/*
 * Builds the help text for a component's parameters from its profile: a heading with the key
 * prefix, then an entry for each leaf under "conf.default". The name found there also looks up the
 * meaning, the default and the constraint.
 */
#include "detail/ParameterHelp.h"

#include <sstream>

namespace frameview
{
  namespace detail
  {
    namespace
    {
      // A constraint as a reader takes it: "(a,b)" is an enumeration.
      std::string acceptedValues(const std::string& constraint)
      {
        // Tested first because front() and back() are undefined on an empty string. "(a,b)"
        // becomes "one of (a,b)"; other forms are printed unchanged.
        if (constraint.empty())
          return "any text";
        if (constraint.front() == '(' && constraint.back() == ')')
          return "one of " + constraint;
        return constraint;
      }
    } // namespace

    std::string parameterHelp(const coil::Properties& profile,
                              const std::map<std::string, std::string>& meanings)
    {
      // With category "Cat" and type name "Type" this is "Cat.Type.conf.default.", to which the
      // heading adds NAME:VALUE.
      const std::string setKey =
        profile.getProperty("category") + "." + profile.getProperty("type_name") + ".conf.default.";
      std::ostringstream text;
      text << "\nParameters (configuration set \"default\"): set one with\n-o " << setKey
           << "NAME:VALUE, in the component's\nconfiguration file, or while it runs with"
              " \"rtctl conf PATH set NAME VALUE\".\n";
      const coil::Properties* defaults = profile.findNode("conf.default");
      // A profile without the node still gets the heading, followed by "none".
      if (defaults == nullptr)
        return text.str() + "  none\n";
      for (const coil::Properties* parameter : defaults->getLeaf())
        {
          const std::string& name = parameter->getName();
          text << "  " << name << "\n";
          const auto meaning = meanings.find(name);
          if (meaning != meanings.end())
            text << "      " << meaning->second << "\n";
          const std::string& constraint = profile.getProperty("conf.__constraints__." + name);
          text << "      default: " << profile.getProperty("conf.default." + name)
               << "; accepts: " << acceptedValues(constraint) << "\n";
        }
      return text.str();
    }
  } // namespace detail
} // namespace frameview
