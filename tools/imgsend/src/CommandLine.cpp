/*
 * Translates the user's arguments into the argument list for the manager and builds the help text.
 * translateCommandLine walks the arguments once and tries each in turn as help, a switch, a
 * parameter flag, the size flag and a manager option; the first error ends the walk. Parameter
 * values given by the user are checked before they are added. The parameter and manager option
 * tables feed both the parsing and usageText, so a new row there reaches both.
 */
#include "imgsend/CommandLine.h"

#include "imgsend/Parameters.h"
#include "imgsend/SenderSettings.h"

#include <boost/optional.hpp>
#include <sstream>

namespace imgsend
{
  namespace
  {
    // Manager options and whether each takes a value.
    struct ManagerOption
    {
      const char* flag;
      // When true, the following argument is consumed with the flag. A wrong false would make the
      // file name after -f be read as an argument of its own and refused as unknown.
      bool takesValue;
      const char* help;
    };
    // Searched last, so a parameter or switch with the same flag would hide a row here. Flags
    // match as whole arguments: -o and its KEY:VALUE have to be separate.
    const ManagerOption managerOptions[] = {
      {"-f", true, "-f FILE        the manager configuration file"},
      {"-o", true, "-o KEY:VALUE   a manager configuration key"},
      {"-p", true, "-p PORT        the ORB's port"},
      {"-a", false, "-a             no manager servant"},
      {"-d", false, "-d             run as master manager"},
      {"-l", true, "-l ARG         accepted and ignored"},
      {"--version", false, "--version      the program's version"},
    };

    // Flags that set a parameter to a fixed value.
    struct Switch
    {
      // '\0' when there is only the long form.
      char shortFlag;
      const char* longFlag;
      ParameterIndex parameter;
      // Added without a check by acceptedValuesUnless, so it must be a value the parameter
      // accepts.
      const char* value;
    };
    // The help lines for these are written by hand in usageText and have to be kept in step.
    const Switch switches[] = {
      {'S', "shared", TransportParameter, "shared"},
      {'\0', "inline", TransportParameter, "inline"},
    };

    // Adds two arguments, for a width of 640 "-o" and "Image.imgsend.conf.default.width:640".
    void addParameterOption(CommandLine& line, ParameterIndex index, const std::string& value)
    {
      line.managerArgs.push_back("-o");
      line.managerArgs.push_back(parameterOptionKey(parameters[index]) + ":" + value);
    }

    // The option, when the parameter accepts the value; otherwise the
    // error naming the flag and what it accepts, as the component would
    // refuse the value only at activation.
    void addCheckedParameterOption(CommandLine& line, const std::string& flag, ParameterIndex index,
                                   const std::string& value)
    {
      // An empty text lets the value through; any other text ends the error message, and setting
      // line.error stops the caller's loop.
      const std::string accepted = acceptedValuesUnless(index, value);
      if (accepted.empty())
        addParameterOption(line, index, value);
      else
        line.error =
          "option " + flag + ": " + parameters[index].name + " = '" + value + "': " + accepted;
    }

    // Compares the whole argument, so short flags cannot be bundled or have their value attached.
    bool matches(const std::string& arg, char shortFlag, const char* longFlag)
    {
      return (shortFlag != '\0' && arg == std::string("-") + shortFlag) ||
             arg == std::string("--") + longFlag;
    }

    // "WxH" as two numbers; false when it is not of that form.
    bool splitSize(const std::string& text, std::string& width, std::string& height)
    {
      // Splits at the first 'x': "640x480" gives "640" and "480", while "x480" and "640x" are
      // refused. "640x480x3" leaves "480x3" as the height, which fails the digit check below.
      const std::string::size_type x = text.find('x');
      if (x == std::string::npos || x == 0 || x + 1 == text.size())
        return false;
      // Both outputs are set before the digit check, so they mean something only when the result
      // is true.
      width = text.substr(0, x);
      height = text.substr(x + 1);
      return width.find_first_not_of("0123456789") == std::string::npos &&
             height.find_first_not_of("0123456789") == std::string::npos;
    }

    // Gives the index rather than the row, because the value check and the option key both start
    // from it. This relies on the table keeping the order of ParameterIndex.
    boost::optional<ParameterIndex> valueFlag(const std::string& flag)
    {
      for (int i = 0; i < ParameterCount; ++i)
        if (matches(flag, parameters[i].shortFlag, parameters[i].longFlag))
          return static_cast<ParameterIndex>(i);
      return boost::none;
    }

    const ManagerOption* managerOption(const std::string& arg)
    {
      for (const ManagerOption& option : managerOptions)
        if (arg == option.flag)
          return &option;
      return nullptr;
    }

    const Switch* switchFlag(const std::string& arg)
    {
      for (const Switch& flag : switches)
        if (matches(arg, flag.shortFlag, flag.longFlag))
          return &flag;
      return nullptr;
    }
  } // namespace

  // Callers must look at error before using managerArgs, which after a failure holds only what was
  // gathered up to then. Help does not end the loop, so a wrong argument after -h is still
  // reported.
  CommandLine translateCommandLine(const std::vector<std::string>& args)
  {
    CommandLine line;
    for (std::size_t i = 0; i < args.size() && line.error.empty(); ++i)
      {
        std::string flag = args[i];
        boost::optional<std::string> inlineValue;
        const std::string::size_type equals = flag.find('=');
        // Only long flags are split, at the first '=', so a value may itself contain one.
        if (flag.rfind("--", 0) == 0 && equals != std::string::npos)
          {
            // Has to come before flag is shortened. "--size=" gives an empty value, which still
            // counts as given, so the next argument is not taken instead.
            inlineValue = flag.substr(equals + 1);
            flag = flag.substr(0, equals);
          }
        // Advances i past a value taken from the next argument, so call it at most once for each
        // flag. That argument is taken as it stands, even if it begins with '-'.
        auto takeValue = [&]() -> boost::optional<std::string> {
          if (inlineValue)
            return inlineValue;
          if (i + 1 < args.size())
            return args[++i];
          line.error = "option " + flag + " needs a value";
          return boost::none;
        };

        if (flag == "-h" || flag == "--help")
          line.help = true;
        else if (const Switch* sw = switchFlag(flag))
          addParameterOption(line, sw->parameter, sw->value);
        else if (boost::optional<ParameterIndex> index = valueFlag(flag))
          {
            // No else is needed: takeValue has already set the error when there is no value.
            if (boost::optional<std::string> value = takeValue())
              addCheckedParameterOption(line, flag, *index, *value);
          }
        else if (flag == "-s" || flag == "--size")
          {
            std::string width, height;
            boost::optional<std::string> value = takeValue();
            if (value && !splitSize(*value, width, height))
              line.error = "option " + flag + " takes WIDTHxHEIGHT, not '" + *value + "'";
            else if (value)
              {
                addCheckedParameterOption(line, flag, WidthParameter, width);
                // Without this check a refused height would overwrite the error about the width.
                if (line.error.empty())
                  addCheckedParameterOption(line, flag, HeightParameter, height);
              }
          }
        else if (const ManagerOption* option = managerOption(flag))
          {
            // Manager options pass on unchecked, including the values of parameters set through
            // -o.
            line.managerArgs.push_back(flag);
            if (option->takesValue)
              if (boost::optional<std::string> value = takeValue())
                line.managerArgs.push_back(*value);
          }
        else
          line.error = "unknown argument '" + args[i] + "' (see --help)";
      }
    return line;
  }

  std::string usageText(const std::string& program)
  {
    std::ostringstream text;
    text << "Usage: " << program << " [options] [manager options]\n"
         << "Sends images on the OutPort \"image\" (RTC::Timed_cvMat) of an "
            "\"imgsend\" component.\n\nOptions (each sets the parameter named "
            "in brackets; the same parameters can be set in a component "
            "configuration file or with -o "
         << parameterOptionKey(parameters[WidthParameter]) << ":640 and the like):\n";
    for (int i = 0; i < ParameterCount; ++i)
      {
        const Parameter& p = parameters[i];
        // The four spaces stand where "-S, " would, so the long flags line up.
        std::string flags = p.shortFlag != '\0' ? std::string("-") + p.shortFlag + ", " : "    ";
        flags += std::string("--") + p.longFlag + " " + p.valueName;
        // Pads the flags to 26 characters. Longer ones get a single space, as the unsigned
        // subtraction would otherwise wrap to a huge length.
        text << "  " << flags << std::string(flags.size() < 26 ? 26 - flags.size() : 1, ' ') << "["
             << p.name << "] " << p.meaning << " (default: \"" << p.defaultValue << "\")\n";
      }
    text << "  -s, --size WxH            width and height at once\n"
         << "  -S, --shared              same as --transport shared\n"
         << "      --inline              same as --transport inline\n"
         << "  -h, --help                this text\n\nManager options:\n";
    for (const ManagerOption& option : managerOptions)
      text << "  " << option.help << "\n";
    // The exit statuses describe what main returns, so the two have to change together.
    text << "The sending rate is also bounded by the execution context's rate "
            "(exec_cxt.periodic.rate, 1000 by default). Parameter changes take "
            "effect at the next activation.\n"
            "Exit status: 0 after a normal shut-down, 1 when the start-up fails "
            "(a -f file that cannot be read, an unknown execution context type, a "
            "component that cannot be created), 2 for a wrong command line.\n";
    return text.str();
  }
} // namespace imgsend
