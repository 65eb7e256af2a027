# Writes a program's documentation from its own --help texts, so the help
# and the documentation never disagree. Run in script mode:
#   cmake -DPROGRAM=<path> -DNAME=<name> -DMODE=man|bash -DOUTPUT=<file> -P HelpDocs.cmake
# MODE man: a man page (section 1) holding the --help text and, for a
# program with verbs (rtctl), every verb's --help text.
# MODE bash: a bash completion script for rtctl: its verbs, the step verbs
# and each verb's options, files after -f and --png.
# A program whose --help does not answer with "Usage:" gets no file; the
# build goes on with a warning.

function(help_of out)
  execute_process(COMMAND ${PROGRAM} ${ARGN} --help
                  OUTPUT_VARIABLE text ERROR_QUIET RESULT_VARIABLE status TIMEOUT 20)
  if(NOT status EQUAL 0 OR NOT text MATCHES "^Usage: ")
    set(text "")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The program's --help text; empty, with a warning and no old file left,
# when it gives none.
function(program_help out what)
  help_of(help)
  if(help STREQUAL "")
    message(WARNING "${NAME} --help did not answer with a usage text: no ${what}")
    file(REMOVE ${OUTPUT})
  endif()
  set(${out} "${help}" PARENT_SCOPE)
endfunction()

# The verbs named in the "rtctl VERB" lines of a help text, in order.
function(verbs_in text prefix out)
  # A leading line break lets the first line of the text count too.
  string(REGEX MATCHALL "\n *(Usage: +)?${prefix} [a-z]+" lines "\n${text}")
  set(verbs "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ".*${prefix} ([a-z]+)$" "\\1" verb "${line}")
    list(APPEND verbs ${verb})
  endforeach()
  list(REMOVE_DUPLICATES verbs)
  set(${out} "${verbs}" PARENT_SCOPE)
endfunction()

# The options of a verb's help: "-x" and "--long" words at the start of its
# description lines.
function(options_in text out)
  string(REGEX MATCHALL "\n  +-[-A-Za-z]+(, --[a-z-]+)?" lines "${text}")
  set(options "")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "-?-[A-Za-z][-a-z]*" words "${line}")
    list(APPEND options ${words})
  endforeach()
  # Long options in synopses ("[--wait]"); a '[' would keep CMake from
  # splitting the list, so it is swapped for a space first.
  string(REPLACE "[" " " unbracketed "${text}")
  string(REGEX MATCHALL " --[a-z-]+" bracketed "${unbracketed}")
  foreach(word IN LISTS bracketed)
    string(STRIP "${word}" word)
    list(APPEND options ${word})
  endforeach()
  list(APPEND options --help)
  list(REMOVE_DUPLICATES options)
  list(JOIN options " " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# Text as troff: no-fill lines, backslashes and leading dots escaped.
function(as_troff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" text "\n${text}")
  string(SUBSTRING "${text}" 1 -1 text)
  set(${out} ".nf\n${text}.fi\n" PARENT_SCOPE)
endfunction()

function(write_man)
  program_help(help "man page")
  if(help STREQUAL "")
    return()
  endif()
  string(REGEX MATCH "^[^\n]*\n([^\n]*)" first "${help}")
  set(summary "${CMAKE_MATCH_1}")
  string(TOUPPER "${NAME}" title)
  as_troff("${help}" body)
  set(page ".TH ${title} 1 \"\" \"frame_view\" \"User Commands\"\n.SH NAME\n${NAME} \\- ${summary}\n.SH DESCRIPTION\n${body}")
  verbs_in("${help}" "${NAME}" verbs)
  if(verbs)
    string(APPEND page ".SH VERBS\n")
    foreach(verb IN LISTS verbs)
      help_of(verb_help ${verb})
      as_troff("${verb_help}" verb_body)
      string(APPEND page ".SS ${verb}\n${verb_body}")
      verbs_in("${verb_help}" "${NAME} ${verb}" subverbs)
      foreach(subverb IN LISTS subverbs)
        help_of(sub_help ${verb} ${subverb})
        as_troff("${sub_help}" sub_body)
        string(APPEND page ".SS ${verb} ${subverb}\n${sub_body}")
      endforeach()
    endforeach()
  endif()
  file(WRITE ${OUTPUT} "${page}")
endfunction()

function(write_bash)
  program_help(help "completion")
  if(help STREQUAL "")
    return()
  endif()
  verbs_in("${help}" "${NAME}" verbs)
  list(JOIN verbs " " verb_words)
  set(cases "")
  foreach(verb IN LISTS verbs)
    help_of(verb_help ${verb})
    options_in("${verb_help}" options)
    verbs_in("${verb_help}" "${NAME} ${verb}" subverbs)
    list(JOIN subverbs " " subverb_words)
    # A verb whose synopsis takes a naming path or a port completes its
    # operands as paths.
    set(paths "")
    if(verb_help MATCHES "${NAME} ${verb} [^\n]*(PATH|PORT)")
      set(paths 1)
    endif()
    string(APPEND cases "    ${verb}) options=\"${options}\"; subverbs=\"${subverb_words}\"; paths=${paths} ;;\n")
  endforeach()
  file(WRITE ${OUTPUT} "# bash completion for ${NAME}, generated from its --help texts.
# Naming paths are completed by '${NAME} complete', which gives the naming
# service a second at most.
_${NAME}_paths()
{
  # The word as typed: bash splits words at ':' too (\"/host:2809/...\").
  local line=\"\${COMP_LINE:0:COMP_POINT}\" word=\"\$1\"
  if [[ -n \"\$line\" ]]; then word=\"\${line##*[[:space:]]}\"; fi
  local program=\"\${COMP_WORDS[0]/#\\~/\$HOME}\" config=()
  if [[ \"\${COMP_WORDS[1]}\" == -f ]]; then config=(-f \"\${COMP_WORDS[2]}\"); fi
  local IFS=\$'\\n'
  COMPREPLY=( \$(\"\$program\" \${config[@]+\"\${config[@]}\"} complete \"\$word\" 2>/dev/null) )
  # bash replaces only the part of the word after its last ':'.
  if [[ \"\$word\" == *:* && \"\$COMP_WORDBREAKS\" == *:* ]]; then
    local colon_prefix=\"\${word%\"\${word##*:}\"}\"
    COMPREPLY=( \"\${COMPREPLY[@]#\"\$colon_prefix\"}\" )
  fi
  local candidate
  for candidate in \"\${COMPREPLY[@]}\"; do
    if [[ \"\$candidate\" == */ ]]; then compopt -o nospace 2>/dev/null; break; fi
  done
}
_${NAME}()
{
  local cur=\"\${COMP_WORDS[COMP_CWORD]}\" prev=\"\${COMP_WORDS[COMP_CWORD-1]}\"
  local first=1
  if [[ \"\${COMP_WORDS[1]}\" == -f ]]; then first=3; fi
  COMPREPLY=()
  if [[ \"\$prev\" == -f || \"\$prev\" == --png || \"\$prev\" == -p ]]; then
    COMPREPLY=( \$(compgen -f -- \"\$cur\") )
    return
  fi
  if (( COMP_CWORD == 1 )); then
    COMPREPLY=( \$(compgen -W \"-f --help ${verb_words}\" -- \"\$cur\") )
    return
  fi
  if (( COMP_CWORD == first )); then
    COMPREPLY=( \$(compgen -W \"--help ${verb_words}\" -- \"\$cur\") )
    return
  fi
  local options=\"\" subverbs=\"\" paths=\"\"
  case \"\${COMP_WORDS[first]}\" in
${cases}  esac
  if [[ -n \"\$subverbs\" ]] && (( COMP_CWORD == first + 1 )); then
    COMPREPLY=( \$(compgen -W \"--help \$subverbs\" -- \"\$cur\") )
  elif [[ \"\$cur\" == -* ]]; then
    COMPREPLY=( \$(compgen -W \"\$options\" -- \"\$cur\") )
  elif [[ -n \"\$paths\" ]]; then
    _${NAME}_paths \"\$cur\"
  fi
}
complete -F _${NAME} ${NAME}
")
endfunction()

if(MODE STREQUAL "man")
  write_man()
elseif(MODE STREQUAL "bash")
  write_bash()
else()
  message(FATAL_ERROR "MODE must be man or bash")
endif()
