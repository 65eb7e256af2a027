/*
 * Turns the argument strings of one rtctl call into an Invocation and produces the help texts,
 * both from the same tables of verbs and manager actions. parseCommandLine picks the verb's row,
 * sorts the remaining arguments into flags, valued options and operands by that row's letters,
 * then tests the operand count and last runs the row's own check. Failures come back as text in a
 * Result, and nothing here carries out a verb. The step verb stands outside the table: its
 * arguments go through parseStepCommand and its help comes from stepHelp. Help requests return
 * early as an Invocation, which helpText then maps to the right text.
 */
#include "rtctl/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>

#include "rtctl/ConnectorProperties.h"
#include "rtctl/StepCommandLine.h"

namespace rtctl
{
  namespace
  {

    // As the largest std::size_t it can never be exceeded by an operand count, so the "too many
    // arguments" test needs no special case for verbs that take a list.
    constexpr std::size_t unbounded = std::numeric_limits<std::size_t>::max();

    // Checks what the option letters cannot: operand shapes and option values.
    // Returns a problem description, empty when the invocation is fine.
    using InvocationCheck = std::string (*)(const Invocation&);

    // One row of the verb table, driving both parsing and help. A letter belongs in either flags
    // or valueOptions; readOptionGroup looks in flags first, so a letter in both would never take
    // a value there.
    struct VerbSyntax
    {
      const char* name;
      const char* flags;        // option letters without a value
      const char* valueOptions; // option letters followed by a value
      // Both bounds are inclusive and count operands only, after options and their values have
      // been taken out.
      std::size_t minOperands;
      std::size_t maxOperands;
      // Called without a null test, so a verb with nothing to check needs checkNothing here. It
      // runs after the operand count has passed, so it may index operands up to minOperands - 1.
      InvocationCheck check;
      // Forms are separated by a newline with none at the end; a trailing one would make
      // synopsisLines print an extra line holding only "rtctl ".
      const char* synopsis; // one line per form, without the program name
      // Ends with a newline, because verbHelp appends its closing sentence directly after it.
      const char* description;
    };

    // Fills the check column of verbs whose option letters and operand counts already say
    // everything.
    std::string checkNothing(const Invocation&)
    {
      return {};
    }

    // Shared by act, deact and reset. An absent -e passes, which leaves the default to whoever
    // runs the verb.
    std::string checkContextIndex(const Invocation& invocation)
    {
      const boost::optional<std::string> index = invocation.option('e');
      if (!index)
        return {};
      // At most nine digits are let through, so the largest index is 999999999, which fits a
      // 32-bit int. The empty test comes first because all_of is true for an empty string. The
      // lambda takes unsigned char since isdigit is undefined for negative char values.
      const bool digits =
        !index->empty() && index->size() < 10 &&
        std::all_of(index->begin(), index->end(), [](unsigned char c) { return std::isdigit(c); });
      return digits ? std::string() : "-e needs a context index (0, 1, ...), not '" + *index + "'";
    }

    // Tells the three forms of conf apart by operand count and action word: 1 operand shows, "PATH
    // set KEY VALUE" has 4, "PATH act SET" has 3. The table admits 1 to 4 operands, so past the
    // first test operands[1] exists.
    std::string checkConf(const Invocation& invocation)
    {
      const std::vector<std::string>& operands = invocation.operands;
      if (operands.size() == 1)
        return {};
      const std::string& action = operands[1];
      if (action == "set" && operands.size() == 4)
        return {};
      if (action == "act" && operands.size() == 3)
        return {};
      // Reached only when the count was wrong for a known action: "conf P set K" has 3 operands
      // and ends here, "conf P act A B" has 4 and ends at the act message below.
      if (action == "set")
        return "set needs a KEY and a VALUE";
      if (action == "act")
        return "act needs exactly one SET";
      return "unknown conf action '" + action + "' (set or act)";
    }

    // Parses each KEY=VALUE operand just to find bad ones, and reports the first that fails; the
    // parsed values are dropped. It relies on invocation.verb being set already, since
    // connectorOptionOperands returns nothing for a verb other than "con".
    std::string checkCon(const Invocation& invocation)
    {
      for (const std::string& option : connectorOptionOperands(invocation))
        {
          const auto parsed = parseConnectorOption(option);
          if (!parsed.ok())
            return parsed.error();
        }
      return {};
    }

    // PORT2 and -i are two ways to narrow down which connections of PORT are meant, so giving both
    // is refused rather than letting one win.
    std::string checkDis(const Invocation& invocation)
    {
      if (invocation.option('i') && invocation.operands.size() == 2)
        return "give either a second port or -i ID, not both";
      return {};
    }

    // Serves hz, echo and record alike. A letter the verb does not accept can't be in the
    // invocation, as the option reader refused it earlier, so it is skipped here like an option
    // that was left out.
    std::string checkCounts(const Invocation& invocation)
    {
      for (const char letter : {'c', 'w'})
        {
          const boost::optional<std::string> value = invocation.option(letter);
          if (!value)
            continue;
          // The order of the tests matters: stoul throws on text that is not a number or is too
          // large, so it runs only once the value is known to be one to nine digits. "0" and "000"
          // pass the digit test and fail the last one.
          const bool positive = !value->empty() && value->size() < 10 &&
                                std::all_of(value->begin(), value->end(),
                                            [](unsigned char c) { return std::isdigit(c); }) &&
                                std::stoul(*value) > 0;
          if (!positive)
            return std::string(letter == 'c' ? "--count" : "--window") +
                   " needs a positive number, not '" + *value + "'";
        }
      return {};
    }

    // Covers two separate forms, recording ports and --recover FILE. The count is tested first, so
    // a bad -c is reported even next to --recover.
    std::string checkRecord(const Invocation& invocation)
    {
      std::string counts = checkCounts(invocation);
      if (!counts.empty())
        return counts;
      // R is the one flag record has, so an empty options map means that no other option was
      // given. The table allows any number of operands for the recording form, hence the test for
      // exactly one here.
      if (invocation.has('R'))
        return invocation.options.empty() && invocation.operands.size() == 1
                 ? std::string()
                 : "--recover takes one FILE and no other option";
      if (const boost::optional<std::string> duration = invocation.option('d'))
        {
          char* end = nullptr;
          const double seconds = std::strtod(duration->c_str(), &end);
          // strtod stops at the first character it cannot use, so "5s" leaves end at 's' and is
          // refused. An empty text would leave end at the terminator and needs its own test.
          // Writing !(seconds > 0) instead of seconds <= 0 also refuses NaN, and the upper limit
          // refuses infinity.
          if (duration->empty() || *end != '\0' || !(seconds > 0) || seconds > 1e9)
            return "--duration needs a positive number of seconds, not '" + *duration + "'";
        }
      // An omitted -z is checked as "zstd", the default the help names, so the comparison below
      // needs no separate case for a missing option.
      const std::string compression = invocation.option('z').value_or("zstd");
      if (compression != "zstd" && compression != "none")
        return "--compression is zstd or none, not '" + compression + "'";
      return {};
    }

    // Refuses --step together with --rate or --loop, then checks the numeric options. --start and
    // --channels remain allowed with --step.
    std::string checkPlay(const Invocation& invocation)
    {
      if (invocation.option('m') && (invocation.option('r') || invocation.has('L')))
        return "--step plays one datum per step: --rate and --loop do not go with it";
      // The two numbers differ only in whether zero is accepted: "--start 0" begins at the
      // beginning, while "--rate 0" fails with "--rate needs a positive number, not '0'".
      const struct
      {
        char letter;
        const char* name;
        bool zeroAllowed;
      } numbers[] = {{'r', "--rate", false}, {'t', "--start", true}};
      for (const auto& number : numbers)
        {
          const boost::optional<std::string> text = invocation.option(number.letter);
          if (!text)
            continue;
          char* end = nullptr;
          const double value = std::strtod(text->c_str(), &end);
          // Both comparisons are false for NaN, so "nan" counts as out of range without a test of
          // its own. Infinity gets through here and is stopped by the 1e9 limit below.
          const bool inRange = number.zeroAllowed ? value >= 0 : value > 0;
          if (text->empty() || *end != '\0' || !inRange || value > 1e9)
            return std::string(number.name) + " needs a " +
                   (number.zeroAllowed ? "non-negative" : "positive") + " number, not '" + *text +
                   "'";
        }
      return {};
    }

    // The manager actions: "mgr ACTION PATH ARGUMENT...", with the number of
    // arguments after PATH each takes.
    struct ManagerActionSyntax
    {
      const char* name;
      // Counted after PATH, so neither the action word nor PATH is included: "mgr create PATH
      // TYPE" has one argument.
      std::size_t minArguments;
      std::size_t maxArguments;
      const char* synopsis;
      const char* description;
    };
    // The largest maxArguments, 2 for load, plus the action and PATH gives the 4 operands that the
    // mgr row in verbs() allows. An action with more arguments needs that bound raised as well, or
    // parseCommandLine refuses the line before checkManagerAction sees it.
    constexpr ManagerActionSyntax managerActions[] = {
      {"ls", 0, 0, "mgr ls PATH",
       "List the manager's components: instance name, type and naming names,\n"
       "one line each (a master's list includes its slaves' components).\n"},
      {"factories", 0, 0, "mgr factories PATH",
       "List the component types the manager can create, one line each:\n"
       "RTC:vendor:category:implementation_id:version and the description.\n"},
      {"modules", 0, 0, "mgr modules PATH",
       "List the modules the manager has loaded, by the path 'unload' takes.\n"},
      {"loadable", 0, 0, "mgr loadable PATH",
       "List the modules found in the manager's module folders: the file and\n"
       "the component type each provides.\n"},
      {"create", 1, 1, "mgr create PATH TYPE[?KEY=VALUE&...]",
       "Create a component of TYPE (an implementation_id, or the form\n"
       "RTC:vendor:category:implementation_id:version where empty fields match\n"
       "any) and print its instance name and naming names. KEY=VALUE settings\n"
       "apply to this instance over everything else: instance_name=NAME,\n"
       "exec_cxt.periodic.type=TYPE, exec_cxt.periodic.rate=HZ,\n"
       "naming.formats=FORMAT, conf.default.PARAMETER=VALUE. Exit status 1\n"
       "when the manager created nothing; its log names the reason.\n"},
      {"delete", 1, 1, "mgr delete PATH INSTANCE",
       "Finalise and delete the component of that instance name.\n"},
      {"load", 1, 2, "mgr load PATH FILE [INITFUNC]",
       "Load a module into the manager and call its init function. FILE is\n"
       "searched in the manager's manager.modules.load_path; INITFUNC defaults\n"
       "to FILE up to its first '.' followed by \"Init\" (imgsend.so:\n"
       "imgsendInit).\n"},
      {"unload", 1, 1, "mgr unload PATH FILE",
       "Unload a module, given by the path 'mgr modules' lists. Refused while\n"
       "a component made with the module lives.\n"},
      {"shutdown", 0, 0, "mgr shutdown PATH",
       "Shut the manager down: its components are finalised and its program\n"
       "ends.\n"},
    };

    // Returns a pointer into the constant table, valid for the whole run, or nullptr for an
    // unknown name; both callers test for that.
    const ManagerActionSyntax* findManagerAction(const std::string& name)
    {
      for (const ManagerActionSyntax& syntax : managerActions)
        if (name == syntax.name)
          return &syntax;
      return nullptr;
    }

    // Applies the limits of the action's own row, which are tighter than the 1 to 4 operands of
    // the mgr verb. operands[0] exists because the verb's minimum is 1.
    std::string checkManagerAction(const Invocation& invocation)
    {
      const std::string& action = invocation.operands[0];
      const ManagerActionSyntax* syntax = findManagerAction(action);
      if (!syntax)
        return "unknown manager action '" + action + "'";
      // Still includes PATH, which is why the limits below are compared with arguments - 1. "mgr
      // ls P x" has 3 operands, so arguments is 2 and 1 > 0 gives "too many arguments".
      const std::size_t arguments = invocation.operands.size() - 1;
      // Has to come before the subtractions below: the type is unsigned, and 0 - 1 would wrap to a
      // huge number and be reported as too many arguments.
      if (arguments == 0)
        return action + " needs the manager's PATH";
      if (arguments - 1 < syntax->minArguments)
        return action + ": too few arguments";
      if (arguments - 1 > syntax->maxArguments)
        return action + ": too many arguments";
      return {};
    }

    // Long spellings of option letters.
    struct LongOption
    {
      const char* name;
      char letter;
    };
    // One list for all verbs. An entry only translates a name to its letter; whether the verb
    // takes it, and with a value or without, is decided by the letters in the verb's row. Letters
    // with no entry, such as -e or -n, have just the short spelling.
    constexpr LongOption longOptions[] = {
      {"--count", 'c'},  {"--window", 'w'},   {"--png", 'p'},         {"--clean", 'C'},
      {"--output", 'o'}, {"--duration", 'd'}, {"--compression", 'z'}, {"--recover", 'R'},
      {"--rate", 'r'},   {"--loop", 'L'},     {"--start", 't'},       {"--channels", 'k'},
      {"--step", 'm'}};

    // The table is built on the first call and not changed afterwards, so the pointers findVerb
    // hands out stay valid. The order of the rows is the order in which toolHelp lists the verbs.
    const std::vector<VerbSyntax>& verbs()
    {
      // Columns follow VerbSyntax. The con row, for example, has no flags, takes values for -n and
      // -i, needs at least 2 operands (the ports) and has no upper limit, since any number of
      // KEY=VALUE may follow. A new option letter must be added to the flags or value column as
      // well as to the help text, as parsing reads only the columns.
      static const std::vector<VerbSyntax> all = {
        {"ls", "lRC", "", 0, 1, checkNothing, "ls [-l] [-R] [--clean] [PATH]",
         "List the naming tree at PATH (default: the default name server's root).\n"
         "Contexts end in '/'. Stale names whose object no longer answers are\n"
         "marked with a leading '*'. The entries are asked at once, each for 5 s\n"
         "at most; one that takes calls and does not answer in that time is\n"
         "listed as NoAnswer and never unbound.\n"
         "  -l  long listing: each component's state in its first owned context\n"
         "  -R  list the contexts below PATH recursively\n"
         "  -C, --clean  then unbind the stale names listed (\"removed PATH\")\n"},
        {"cat", "a", "", 1, 1, checkNothing, "cat [-a] PATH",
         "Show a component: its profile, execution contexts (owned and\n"
         "participating), ports with their connections (each with its data flow,\n"
         "interface and subscription type), and configuration sets (the active\n"
         "one marked with '*').\n"
         "  -a  also show the hidden configuration sets (\"__name__\")\n"},
        {"act", "", "e", 1, 1, checkContextIndex, "act [-e INDEX] PATH",
         "Activate the component in an execution context, wait up to 3 s until it\n"
         "is ACTIVE_STATE and print the result; exit status 1 names the state it is\n"
         "in otherwise (ERROR_STATE when its activation failed).\n"
         "  -e INDEX  the context: 0 (default) is the first owned context; indexes\n"
         "            past the owned contexts address participating ones\n"},
        {"deact", "", "e", 1, 1, checkContextIndex, "deact [-e INDEX] PATH",
         "Deactivate the component in an execution context, wait up to 3 s until\n"
         "it is INACTIVE_STATE and print the result (exit status 1 otherwise).\n"
         "  -e INDEX  the context, as for act\n"},
        {"reset", "", "e", 1, 1, checkContextIndex, "reset [-e INDEX] PATH",
         "Reset the component out of the error state in an execution context, wait\n"
         "up to 3 s until it is INACTIVE_STATE and print the result (exit status 1\n"
         "otherwise).\n"
         "  -e INDEX  the context, as for act\n"},
        {"conf", "a", "s", 1, 4, checkConf,
         "conf [-a] PATH\nconf [-s SET] PATH set KEY VALUE\nconf PATH act SET",
         "Show the configuration sets of a component, change one value, or\n"
         "activate a set. A change to the active set is activated so the\n"
         "component applies it. A value the component's constraint does not\n"
         "admit (its hidden set \"__constraints__\", an enumeration such as\n"
         "\"(off,on)\") is refused with exit status 1.\n"
         "  -a      show the hidden sets (\"__name__\") too\n"
         "  -s SET  the set to change (default: the active set)\n"},
        {"exit", "", "", 1, 1, checkNothing, "exit PATH",
         "Make the component finalise itself and print the result.\n"},
        {"con", "", "ni", 2, unbounded, checkCon,
         "con [-n NAME] [-i ID] OUTPORT INPORT [KEY=VALUE ...]",
         "Connect two data ports (either order) and print the connector id.\n"
         "The connector is requested with dataport.dataflow_type=push,\n"
         "dataport.interface_type=corba_cdr, dataport.subscription_type=flush and\n"
         "the first port's dataport.data_type; KEY=VALUE adds or replaces a\n"
         "property (\"dataport.\" is prefixed to keys without it, e.g.\n"
         "buffer.length=16). Properties both ports advertise are checked first.\n"
         "dataflow_type=pull makes the InPort ask the OutPort for its latest\n"
         "datum whenever its component reads, instead of the OutPort sending\n"
         "every datum it writes.\n"
         "  -n NAME  connection name (default: <port1>_<port2>)\n"
         "  -i ID    connector id (default: chosen by the port)\n"},
        {"dis", "", "i", 1, 2, checkDis, "dis [-i ID] PORT [PORT2]",
         "Disconnect the connection(s) between PORT and PORT2, the connection\n"
         "ID of PORT, or all connections of PORT; print the ids disconnected.\n"
         "  -i ID  the connector id to disconnect\n"},
        {"rm", "", "", 1, unbounded, checkNothing, "rm PATH ...",
         "Remove names from the naming tree: a name whose object is gone (a\n"
         "stale name, marked '*' by ls) or an empty naming context. A name of\n"
         "an object that answers, or a context with entries, is left and named\n"
         "in the error. Prints each path removed.\n"},
        {"hz", "", "wc", 1, 1, checkCounts, "hz [-w N] [-c N] PORT",
         "Measure the data of a port once a second: rate, jitter (spread of the\n"
         "gaps between data), latency (arrival minus the datum's time stamp tm)\n"
         "and bandwidth, over the last N data. PORT is an OutPort, or an InPort\n"
         "whose senders are listened to. Any data type works. The tool connects\n"
         "a port of its own (subscription \"new\", so the sender is never slowed\n"
         "down) and disconnects when it ends: after the reports asked for, or on\n"
         "Ctrl-C.\n"
         "  -w, --window N  data per measurement (default 100)\n"
         "  -c, --count N   end after N reports\n"},
        {"echo", "", "c", 1, 1, checkCounts, "echo [-c N] PORT\necho [-c N] FILE.mcap",
         "Print each datum of a port (OutPort, or an InPort's senders) as it\n"
         "arrives: its time stamp and value; for Timed_cvMat the image header:\n"
         "size, type, transport, segment and object. Ends after N data or on\n"
         "Ctrl-C. Given a recording (a file ending in .mcap), print its data\n"
         "the same way, each after its channel's name when it has several.\n"
         "  -c, --count N  end after N data\n"},
        {"record", "R", "odcz", 1, unbounded, checkRecord,
         "record [-o FILE] [-d S] [-c N] [-z zstd|none] PORT ...\nrecord --recover FILE",
         "Record every datum of the ports (each an OutPort, or an InPort whose\n"
         "senders are listened to, as for hz) into one MCAP file, until S seconds,\n"
         "N data in all, or Ctrl-C; then print what was recorded, with the data\n"
         "dropped because writing fell behind. Each port is a channel named by\n"
         "its path; its schema is the data type's IDL (encoding omgidl) and each\n"
         "message the datum's CDR octets as they arrived (the byte order is the\n"
         "channel's metadata cdr_endian), logged at its arrival and published at\n"
         "its time stamp tm; an image sent through shared memory is recorded\n"
         "with its pixels, read from the sender's segment as it arrives. Chunks\n"
         "are written at least once a second, so a recording that is killed\n"
         "keeps all but its last second.\n"
         "  -o, --output FILE      the file (default: rtctl_<date>_<time>.mcap)\n"
         "  -d, --duration S       end after S seconds\n"
         "  -c, --count N          end after N data\n"
         "  -z, --compression ALG  chunk compression: zstd (default) or none\n"
         "  -R, --recover FILE     complete a file that was cut short: keep it up\n"
         "                         to its last complete chunk and write its index\n"},
        {"play", "L", "rtkm", 1, unbounded, checkPlay,
         "play [-r X] [-L] [-t S] [-k TOPIC,...] FILE INPORT\n"
         "play [-r X] [-L] [-t S] [-k TOPIC,...] FILE TOPIC=INPORT ...\n"
         "play --step MASTER [-t S] [-k TOPIC,...] FILE INPORT|TOPIC=INPORT ...",
         "Play a recording's data into InPorts, each channel into the InPort\n"
         "named for its topic (a single INPORT for a file of one channel), with\n"
         "the recorded timing scaled by X, octet for octet as recorded (their\n"
         "time stamps too). The InPorts' data types must be the recorded ones.\n"
         "Ends at the end of the file, or on Ctrl-C; prints the data played.\n"
         "  -r, --rate X          play X times as fast (default 1)\n"
         "  -L, --loop            start again at the end, until Ctrl-C\n"
         "  -t, --start S         begin S seconds into the recording\n"
         "  -k, --channels LIST   play only these topics (comma-separated)\n"
         "  -m, --step MASTER     play one datum of each channel per step of the\n"
         "                        stepwise master of the component MASTER instead:\n"
         "                        the player takes part in it as a member, so each\n"
         "                        step waits for its data; it leaves the master\n"
         "                        when every channel is through (or on Ctrl-C)\n"},
        {"info", "", "", 1, 1, checkNothing, "info FILE",
         "Show what a recording holds: its channels with their data types and\n"
         "counts, the time range and rate, the size and the chunks' compression,\n"
         "and whether its summary is there (a file cut short has none).\n"},
        {"inject", "", "", 2, 2, checkNothing, "inject INPORT VALUE",
         "Send one datum of the InPort's type, stamped now: a number, true or\n"
         "false, a character, a string, or a sequence as items separated by\n"
         "commas (\"1,2,3\"). Types: the Timed* types of the standard set\n"
         "except the wide-character ones. The tool stays connected for a second\n"
         "after the datum was taken, since an InPort reads only while it has a\n"
         "connection.\n"},
        {"mgr", "", "", 1, 4, checkManagerAction,
         "mgr ls PATH\n"
         "mgr factories PATH\n"
         "mgr modules PATH\n"
         "mgr loadable PATH\n"
         "mgr create PATH TYPE[?KEY=VALUE&...]\n"
         "mgr delete PATH INSTANCE\n"
         "mgr load PATH FILE [INITFUNC]\n"
         "mgr unload PATH FILE\n"
         "mgr shutdown PATH",
         "Work with a manager (RTM::Manager), addressed by its naming path\n"
         "(by default <host>.host_cxt/manager.mgr on a master manager: rtcd -d,\n"
         "or manager.is_master: YES): list its components, factories, loaded\n"
         "and loadable modules; create and delete a component; load and unload\n"
         "a module; shut it down. Each prints the result; a refusal exits 1\n"
         "naming the manager's answer. 'rtctl mgr ACTION --help' describes an\n"
         "action.\n"},
        {"dot", "", "p", 0, 1, checkNothing, "dot [--png FILE] [PATH]",
         "Print the components, ports and connections below PATH (default: the\n"
         "default name server's root) as a Graphviz DOT graph: a cluster per\n"
         "component, an edge per connection from OutPort to InPort, labelled with\n"
         "its name, data flow, interface and subscription type (dashed: pull).\n"
         "  -p, --png FILE  draw it into FILE with Graphviz's dot instead\n"},
        {"complete", "", "", 1, 1, checkNothing, "complete WORD",
         "Print the naming paths that continue WORD, a path typed so far, by one\n"
         "entry of the naming context it ends in (up to its last '/'), one a line;\n"
         "contexts end in '/'. The bash completion of rtctl completes PATH and PORT\n"
         "operands with it. The naming service gets 1 s in all: one that does not\n"
         "answer in that time gives no line and exit status 1.\n"},
      };
      return all;
    }

    // Matches the whole name, so abbreviations are unknown verbs. The result is nullptr for "step"
    // too, which has no row.
    const VerbSyntax* findVerb(const std::string& name)
    {
      for (const VerbSyntax& syntax : verbs())
        if (name == syntax.name)
          return &syntax;
      return nullptr;
    }

    // An empty letter list contains nothing, which is how a verb with "" in both columns refuses
    // every option.
    bool contains(const char* letters, char letter)
    {
      return letter != '\0' && std::string(letters).find(letter) != std::string::npos;
    }

    // Each line of the synopsis after "rtctl ", the first after firstPrefix and
    // the others after otherPrefix.
    std::string synopsisLines(const VerbSyntax& syntax, const std::string& firstPrefix,
                              const std::string& otherPrefix)
    {
      std::string text;
      std::string line;
      // The loop has no end condition because the terminator is handled inside it: '\0' completes
      // the last line just as '\n' completes the others, and then returns.
      for (const char* c = syntax.synopsis;; ++c)
        {
          if (*c != '\n' && *c != '\0')
            {
              line += *c;
              continue;
            }
          // An empty text marks the first line; it can't be empty later, since each line added
          // holds at least "rtctl ". For conf this gives three lines, the first after firstPrefix.
          text += (text.empty() ? firstPrefix : otherPrefix) + "rtctl " + line + "\n";
          line.clear();
          if (*c == '\0')
            return text;
        }
    }

    // Matches only the whole argument. An 'h' inside a group such as "-lh" goes to
    // readOptionGroup, where it is an unknown letter because no verb lists it.
    bool isHelp(const std::string& arg)
    {
      return arg == "--help" || arg == "-h";
    }

    bool isOption(const std::string& arg)
    {
      // A single "-" is an operand, and so is a dash followed by a digit, which lets "inject
      // INPORT -5" send a negative number. Other operands that start with a dash, "-.5" included,
      // need a "--" before them.
      return arg.size() > 1 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1]));
    }

    // Gives failures one form, with a hint at the closest help. For verb "ls" and problem "too
    // many arguments" the result is "ls: too many arguments (see 'rtctl ls --help')"; an empty
    // verb drops the prefix and points to the general help.
    std::string usageFailure(const std::string& verb, const std::string& problem)
    {
      const std::string prefix = verb.empty() ? "" : verb + ": ";
      const std::string hint = verb.empty() ? "rtctl --help" : "rtctl " + verb + " --help";
      return prefix + problem + " (see '" + hint + "')";
    }

    // Reads one "--flag", "--name VALUE" or "--name=VALUE" argument of the verb.
    std::string readLongOption(const VerbSyntax& syntax, const std::vector<std::string>& args,
                               std::size_t& index, Invocation& invocation)
    {
      const std::string& arg = args[index];
      const std::string::size_type equals = arg.find('=');
      // Without '=' the position is npos and substr returns the whole argument. With several, the
      // first one splits, so "--output=a=b" has the value "a=b".
      const std::string name = arg.substr(0, equals);
      for (const LongOption& option : longOptions)
        {
          if (name != option.name)
            continue;
          // A flag written with '=' does not match here. It is not among the value options either,
          // so "--clean=yes" runs through the loop and ends as an unknown option.
          if (contains(syntax.flags, option.letter) && equals == std::string::npos)
            {
              invocation.flags.insert(option.letter);
              return {};
            }
          if (!contains(syntax.valueOptions, option.letter))
            continue;
          // The text after '=' may be empty, so "--output=" stores an empty value. Without '=' the
          // next argument is taken whatever it looks like, even "--help", and index is moved onto
          // it so that the caller's loop steps past it. A repeated option replaces the earlier
          // value.
          if (equals != std::string::npos)
            invocation.options[option.letter] = arg.substr(equals + 1);
          else if (index + 1 < args.size())
            invocation.options[option.letter] = args[++index];
          else
            return "option '" + name + "' needs a value";
          return {};
        }
      return "unknown option '" + arg + "'";
    }

    // Reads the option letters of one "-xyz" argument; a value option takes the
    // rest of the argument or else the next one.
    std::string readOptionGroup(const VerbSyntax& syntax, const std::vector<std::string>& args,
                                std::size_t& index, Invocation& invocation)
    {
      const std::string& arg = args[index];
      // Long options branch off here. A bare "--" does not arrive, because parseCommandLine
      // handles it before calling this.
      if (arg.compare(0, 2, "--") == 0)
        return readLongOption(syntax, args, index, invocation);
      // Starts after the dash and returns an empty string on success. "ls -lR" sets both flags,
      // while "hz -w50" and "hz -w 50" both store "50" for 'w'.
      for (std::size_t i = 1; i < arg.size(); ++i)
        {
          const char letter = arg[i];
          if (contains(syntax.flags, letter))
            {
              invocation.flags.insert(letter);
            }
          else if (contains(syntax.valueOptions, letter))
            {
              if (i + 1 < arg.size())
                {
                  invocation.options[letter] = arg.substr(i + 1);
                }
              else if (index + 1 < args.size())
                {
                  // Moves the caller's index onto the value, so that it is not read again as an
                  // operand or option.
                  invocation.options[letter] = args[++index];
                }
              else
                {
                  return std::string("option '-") + letter + "' needs a value";
                }
              // The value used up the rest of the argument, so there are no letters left to read:
              // in "-w50" the '5' and '0' must not be looked up as options.
              return {};
            }
          else
            {
              return std::string("unknown option '-") + letter + "'";
            }
        }
      return {};
    }

    // "step" has verbs of its own with long options; the arguments after it
    // stay the invocation's operands for the step verb to read.
    tools::Result<Invocation> parseStepInvocation(const std::vector<std::string>& args)
    {
      // Needs a non-empty args, which the caller ensures by comparing args[0] with stepVerb first.
      const std::vector<std::string> stepArgs(args.begin() + 1, args.end());
      // Parsed here so that a usage error shows up at the same point as for the other verbs. Only
      // the help flag and the action name are used from the result; the rest is left to be parsed
      // again from the operands.
      const tools::Result<StepCommand> command = parseStepCommand(stepArgs);
      // The message is passed on as it is, without the prefix and hint usageFailure adds for the
      // other verbs.
      if (!command.ok())
        return tools::Result<Invocation>::failure(command.error());
      Invocation invocation;
      invocation.verb = stepVerb;
      invocation.help = command.value().help;
      // For help the operands shrink to the action name, because helpText takes operands[0] as the
      // action and the raw arguments may begin with an option. With no action name they stay
      // empty, which selects the help of "step" itself.
      if (!invocation.help)
        invocation.operands = stepArgs;
      else if (command.value().actionName)
        invocation.operands = {*command.value().actionName};
      return tools::Result<Invocation>::success(invocation);
    }

    // Help of "mgr ACTION"; that of "mgr" for an unknown action.
    std::string managerActionHelp(const std::string& action)
    {
      // An unknown action can get this far, because parseCommandLine returns on --help before
      // checkManagerAction has run.
      const ManagerActionSyntax* syntax = findManagerAction(action);
      if (!syntax)
        return verbHelp("mgr");
      return "Usage: rtctl " + std::string(syntax->synopsis) + "\n" + syntax->description +
             "PATH forms and exit status: see 'rtctl --help'.\n";
    }

  } // namespace

  // Gives boost::none for an option that was not given, which callers can tell from one given with
  // an empty value, as in "--output=".
  boost::optional<std::string> Invocation::option(char letter) const
  {
    const auto it = options.find(letter);
    if (it == options.end())
      return boost::none;
    return it->second;
  }

  // Works in a fixed order: whole-program requests, the step verb, the verb's row, the arguments
  // from left to right, the operand count, and the verb's check. The first problem found ends it,
  // and the partly filled invocation is dropped.
  tools::Result<Invocation> parseCommandLine(const std::vector<std::string>& args)
  {
    using R = tools::Result<Invocation>;
    Invocation invocation;
    if (args.empty())
      return R::failure(usageFailure("", "no verb given"));
    // The verb stays empty, which is what makes helpText choose the general help.
    if (isHelp(args[0]))
      {
        invocation.help = true;
        return R::success(invocation);
      }
    // Recognised only as the first argument; after a verb it is read as that verb's option.
    if (args[0] == "--version")
      {
        invocation.version = true;
        return R::success(invocation);
      }
    // Must come before findVerb, which has no row for step and would make it an unknown verb.
    if (args[0] == stepVerb)
      return parseStepInvocation(args);
    const VerbSyntax* syntax = findVerb(args[0]);
    if (!syntax)
      return R::failure(usageFailure("", "unknown verb '" + args[0] + "'"));
    // Set before the arguments are read, since both the early return for help and checkCon depend
    // on it.
    invocation.verb = syntax->name;

    // Set by the first "--", which is itself dropped. Everything after it is an operand, including
    // "--help" and a second "--".
    bool optionsEnded = false;
    // index is passed by reference to readOptionGroup, which advances it when an option takes the
    // next argument as its value.
    for (std::size_t index = 1; index < args.size(); ++index)
      {
        const std::string& arg = args[index];
        // Returns before the counts and the check, so "con --help" works without ports. Operands
        // read so far are kept: "mgr create --help" still has "create" in operands[0] for
        // helpText. A bad option ahead of it is reported first.
        if (!optionsEnded && isHelp(arg))
          {
            invocation.help = true;
            return R::success(invocation);
          }
        if (!optionsEnded && arg == "--")
          {
            optionsEnded = true;
          }
        else if (!optionsEnded && isOption(arg))
          {
            const std::string problem = readOptionGroup(*syntax, args, index, invocation);
            if (!problem.empty())
              return R::failure(usageFailure(syntax->name, problem));
          }
        else
          {
            invocation.operands.push_back(arg);
          }
      }

    // The count is tested before the check runs, because checks such as checkConf and
    // checkManagerAction index the operands without testing that they exist.
    const std::size_t count = invocation.operands.size();
    if (count < syntax->minOperands)
      return R::failure(usageFailure(syntax->name, "too few arguments"));
    if (count > syntax->maxOperands)
      return R::failure(usageFailure(syntax->name, "too many arguments"));
    const std::string problem = syntax->check(invocation);
    if (!problem.empty())
      return R::failure(usageFailure(syntax->name, problem));
    return R::success(invocation);
  }

  // Lists the verbs straight from the table, so a new row shows up by itself, while the text on
  // paths, environment and exit status is fixed and has to be kept in step by hand.
  // parseCommandLine takes its first argument as the verb, so the leading "-f FILE" shown here
  // must be out of args before it is called.
  std::string toolHelp()
  {
    std::string text = "Usage: rtctl [-f FILE] VERB [OPTIONS] ARGUMENTS\n"
                       "Inspect and control RT components registered with a CORBA naming service.\n"
                       "\n"
                       "Verbs:\n";
    for (const VerbSyntax& syntax : verbs())
      text += synopsisLines(syntax, "  ", "  ");
    // stepSynopses gives each line without program name, indent or newline, so these are added
    // here to line up with the table's verbs.
    for (const std::string& synopsis : stepSynopses())
      text += "  rtctl " + synopsis + "\n";
    text += "\n"
            "Paths:\n"
            "  /host[:port]/ctx.kind/.../name.rtc  absolute; the first element is the\n"
            "                                      name server (port 2809 if omitted)\n"
            "  ctx.kind/.../name.rtc               relative to the default name server:\n"
            "                                      $RTCTL_NAMESERVER (host[:port]), else\n"
            "                                      the first of corba.nameservers in\n"
            "                                      -f FILE or ./rtc.conf, else localhost\n"
            "  PATH:port                           a port of the component at PATH, e.g.\n"
            "                                      /localhost/h.host_cxt/imgsend0.rtc:image\n"
            "  Each element splits into id and kind at its last unescaped '.'; a\n"
            "  backslash escapes the next character ('\\.' for a dot inside an id).\n"
            "\n"
            "Environment:\n"
            "  RTCTL_NAMESERVER        the default name server (host[:port])\n"
            "  RTCTL_MAX_MESSAGE_SIZE  the ORB's message limit in bytes (default\n"
            "                          268435456, as the components use)\n"
            "\n"
            "Exit status: 0 on success, 1 when something failed (named on stderr),\n"
            "2 on a usage error, 130 when Ctrl-C ended a verb that waits.\n"
            "'rtctl --version' prints the version.\n"
            "'rtctl VERB --help' describes a verb, 'rtctl step --help' the step verbs.\n";
    return text;
  }

  // Returns an empty string for a name without a row, and that includes "step"; helpText sends
  // step elsewhere before it gets here.
  std::string verbHelp(const std::string& verb)
  {
    const VerbSyntax* syntax = findVerb(verb);
    if (!syntax)
      return {};
    // The second prefix is seven blanks, as wide as "Usage: ", so the further forms of a verb line
    // up under the first.
    return synopsisLines(*syntax, "Usage: ", "       ") + syntax->description +
           "PATH forms and exit status: see 'rtctl --help'.\n";
  }

  // Expects an invocation from parseCommandLine with help set. For mgr and step the first operand,
  // if there is one, narrows the help to a single action; other verbs ignore their operands.
  std::string helpText(const Invocation& invocation)
  {
    if (invocation.verb.empty())
      return toolHelp();
    if (invocation.verb == "mgr" && !invocation.operands.empty())
      return managerActionHelp(invocation.operands[0]);
    if (invocation.verb == stepVerb)
      return stepHelp(invocation.operands.empty() ? std::string() : invocation.operands[0]);
    return verbHelp(invocation.verb);
  }

  // The first two operands of con are the ports, and what follows is KEY=VALUE: "con A B
  // buffer.length=16" gives one item. The size test also guards begin() + 2, which would pass the
  // end with fewer than two operands.
  std::vector<std::string> connectorOptionOperands(const Invocation& invocation)
  {
    const std::vector<std::string>& operands = invocation.operands;
    if (invocation.verb != "con" || operands.size() <= 2)
      return {};
    return {operands.begin() + 2, operands.end()};
  }

} // namespace rtctl
