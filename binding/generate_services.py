#!/usr/bin/env python3
"""Writes every declaration and list that follows from the service routine table.

    generate_services.py <service_table.def> <served_services.cpp> <name_packing.f90> <output folder>

The table (binding/service_table.def) gives each routine its slot, names, result, forwarder,
user-callable form and argument kinds; this script turns it into the files below, each
plain C, C++, Fortran or assembly that can be read and searched like any other source:

    zelopen_services.h        the user-callable routines, declared for C and C++ (zelopen.h
                              includes it; installed beside it)
    zelopen.f90               USE ZELOPEN: Fortran interfaces of the routines whose arguments
                              the table types (installed)
    service_forwarders.h      the forwarders' prototypes, for the library's own C++
    fortran_names.S           gfortran's names of the routines that are not a label on their
                              forwarder
    fixed_length_wrappers.cpp the FIXED_LENGTHS routines: fixed lengths told to the host,
                              blank-padded scratch copies of character variables too short
    zelhost_services.h        the host routines as zelhost exports them
    zelhost_unserved.cpp      zelhost's stand-ins for the routines it does not serve
    service_signatures.h      the table as data, for the tests that check every argument
    probe_hand_out.inc        the probe module's table of user-callable routines
    service_recording.h       the table as data for the trace's service records, which the
                              recording build writes and zelhost replays
    recording_thunks.cpp      the recording build's stand-ins in the slots: each records a
                              call of a routine whose arguments the table types

A file is rewritten only when its content changes, so that a build recompiles only what the
table's change reaches.
"""
import os
import re
import sys

# The user-callable routine of LONGNAME_DLL takes names as strings and packs them: it is
# declared by hand, with the packing routine, in zelopen.h and name_packing.f90.
PACKED_NAMES_ROUTINE = {"LONGNAME_DLL": "LONGNAME"}

SCALARS = {"INTEGER": "zel_int", "REAL": "zel_real", "DOUBLE": "zel_double"}
# zelhost is a program of its own: it takes the host's types from the C++ library alone.
HOST_SCALARS = {"INTEGER": "std::int32_t", "REAL": "float", "DOUBLE": "double", "LENGTH": "std::int64_t"}
FORTRAN_SCALARS = {"INTEGER": "integer", "REAL": "real", "DOUBLE": "double precision"}
RESULT_C = {"REAL": "zel_real", "INTEGER": "zel_int", "SUBROUTINE": "void"}
HOST_RESULT = {"REAL": "float", "INTEGER": "std::int32_t", "SUBROUTINE": "void"}


class Argument:
    """One entry of a routine's argument list."""

    def __init__(self, text, position):
        words = text.split()
        self.result = "RESULT" in words
        self.read_only = "IN" in words
        words = [w for w in words if w not in ("RESULT", "IN")]
        kind = words[0]
        self.given_name = words[1] if len(words) > 1 else None
        # An array's extent, (n) or (name), matters to the recording build alone.
        self.extent = None
        extent = re.fullmatch(r"(\w+_ARRAY)\((\w+)\)", kind)
        if extent:
            kind, self.extent = extent.group(1), extent.group(2)
        match = re.fullmatch(r"(CHARACTER|LENGTH|LENGTH32)\((\*|\d+)\)", kind)
        if match:
            self.kind = match.group(1)
            self.length = None if match.group(2) == "*" else int(match.group(2))
        elif kind in ("ANY", "HOST") or kind in SCALARS or kind.endswith("_ARRAY") and kind[:-6] in SCALARS:
            self.kind = kind
            self.length = None
        else:
            raise SystemExit(f"service table: unknown argument kind {kind!r}")
        self.position = position

    @property
    def is_length(self):
        return self.kind in ("LENGTH", "LENGTH32")

    @property
    def is_character(self):
        return self.kind == "CHARACTER"

    def c_type(self, scalars=SCALARS):
        const = "const " if self.read_only else ""
        if self.kind == "HOST":
            return const + "void*"
        if self.kind == "CHARACTER":
            return const + "char*"
        if self.is_length:
            return scalars["LENGTH"] if "LENGTH" in scalars else "zel_len"
        return const + scalars[self.kind.replace("_ARRAY", "")] + "*"


class Service:
    def __init__(self, fields):
        self.slot = int(fields[0])
        self.NAME, self.name, self.result, self.forwarder, self.callable = fields[1:6]
        if self.result not in RESULT_C:
            raise SystemExit(f"service table: {self.NAME}: unknown result {self.result!r}")
        self.any = fields[6:] == ["ANY"]
        self.arguments = [] if self.any else [Argument(text, i + 1) for i, text in enumerate(fields[6:])]
        explicit = 0
        lengths = 0
        for argument in self.arguments:
            if argument.is_length:
                lengths += 1
                argument.name = argument.given_name or f"l{lengths}"
            else:
                explicit += 1
                argument.name = argument.given_name or f"a{explicit}"
        self.user_name = PACKED_NAMES_ROUTINE.get(self.NAME, self.NAME)

    @property
    def explicit(self):
        return [a for a in self.arguments if not a.is_length]

    @property
    def characters(self):
        return [a for a in self.explicit if a.is_character]

    @property
    def fixed_lengths(self):
        return [a for a in self.arguments if a.is_length]

    def forwarder_parameters(self):
        """What the forwarder and the host receive: explicit arguments, then 8-byte lengths."""
        if self.any:
            return ["..."]
        parameters = [f"{a.c_type()} {a.name}" for a in self.explicit]
        parameters += [f"zel_len {a.name}_length" for a in self.characters]
        parameters += [f"zel_len {a.name}" for a in self.fixed_lengths]
        return parameters

    @property
    def user_takes_any(self):
        """A routine that passes its caller's list through, none of whose arguments the table
        types, takes any list from user code: the host knows how many it wants."""
        return self.any or self.callable == "PASS_THROUGH" and all(
            a.kind == "HOST" or a.is_length and a.length is None for a in self.arguments)

    def user_parameters(self, defaults):
        """What user code passes: a RESULT argument becomes the function's result."""
        if self.user_takes_any:
            return ["ZEL_ANY_ARGUMENTS"]
        result = [a for a in self.arguments if a.result]
        parameters = []
        if result:
            parameters += ["char* result", "zel_len result_length"]
        explicit = [a for a in self.explicit if not a.result]
        parameters += [f"{a.c_type()} {a.name}" for a in explicit]
        parameters += [f"zel_len {a.name}_length" for a in explicit if a.is_character]
        for a in self.fixed_lengths:
            told = f" ZEL_FIXED_LENGTH({a.length})" if defaults and a.length is not None else ""
            parameters.append(f"zel_len {a.name}{told}")
        return parameters

    def user_result(self):
        return "void" if any(a.result for a in self.arguments) else RESULT_C[self.result]


def parse(path):
    text = open(path).read()
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    services = []
    for match in re.finditer(r"\bZEL_SERVICE\(", text):
        depth, start, i = 1, match.end(), match.end()
        fields, field_start = [], start
        while depth:
            c = text[i]
            if c == "(":
                depth += 1
            elif c == ")":
                depth -= 1
            if (c == "," and depth == 1) or depth == 0:
                fields.append(" ".join(text[field_start:i].split()))
                field_start = i + 1
            i += 1
        services.append(Service(fields))
    for position, service in enumerate(services):
        if service.slot != position:
            raise SystemExit(f"service table: {service.NAME} says slot {service.slot} at position {position}")
    return services


def wrap(head, parameters, tail, indent=4, width=100):
    """head(p1, p2, ...)tail, broken into lines of at most `width` characters."""
    lines, line = [], head + "("
    for i, parameter in enumerate(parameters):
        piece = parameter + (", " if i + 1 < len(parameters) else ")" + tail)
        if len(line) + len(piece.rstrip()) > width and not line.endswith("("):
            lines.append(line.rstrip())
            line = " " * indent
        line += piece
    if not parameters:
        line += ")" + tail
    lines.append(line)
    return "\n".join(lines)


def generated_notice(comment, source):
    return f"{comment} Written by binding/generate_services.py from {source}: edit that, not this.\n"


def user_declarations(services):
    out = [generated_notice("/*", "binding/service_table.def").rstrip() + " */",
           "/* The user-callable service routines, as zelopen.h declares them. */",
           "#ifndef ZELOPEN_SERVICES_H", "#define ZELOPEN_SERVICES_H", ""]
    for s in services:
        if s.NAME in PACKED_NAMES_ROUTINE:
            out.append(f"/* {s.NAME}: its user-callable routine is {s.user_name}, in zelopen.h. */")
            continue
        notes = []
        if s.user_takes_any:
            notes.append("any arguments: the host's business")
        if any(a.result for a in s.arguments):
            length = next(a.length for a in s.arguments if a.result)
            notes.append(f"CHARACTER*{length} function")
        told = [str(a.length) for a in s.arguments if a.kind == "CHARACTER" and a.length is not None]
        told += [str(a.length) for a in s.fixed_lengths if a.length is not None]
        if told:
            notes.append("tells the host the length" + ("s " if len(told) > 1 else " ") + ", ".join(told))
        out.append(f"/* slot {s.slot}" + (": " + "; ".join(notes) if notes else "") + " */")
        out.append(wrap(f"ZEL_INTERNAL {s.user_result()} {s.NAME}", s.user_parameters(True), ";"))
    out += ["", "/* In C++, the routines that tell the host fixed character lengths may be called with",
            "   character arrays: the lengths passed are the arrays' own. */",
            "#ifdef __cplusplus", 'extern "C++" {']
    for s in services:
        fixed = [a for a in s.explicit if a.is_character and a.length is not None and not a.result]
        if not fixed or s.any or s.NAME in PACKED_NAMES_ROUTINE:
            continue
        templates = [f"unsigned long long {a.name}_size" for a in fixed]
        parameters = []
        for a in s.explicit:
            if a in fixed:
                # Not const even where the host only reads: a string literal would bring its NUL.
                parameters.append(f"char (&{a.name})[{a.name}_size]")
            else:
                parameters.append(f"{a.c_type()} {a.name}")
        out.append("template <" + ", ".join(templates) + ">")
        out.append(wrap(f"inline {s.user_result()} {s.NAME}", parameters, " {"))
        arguments = [a.name for a in s.explicit] + [f"zel_len({a.name}_size)" for a in fixed]
        out.append(wrap(f"    return {s.NAME}", arguments, ";", indent=8))
        out.append("}")
    out += ["}", "#endif", "", "#endif", ""]
    return "\n".join(out)


def forwarder_declarations(services):
    out = [generated_notice("//", "binding/service_table.def"),
           "// The lower-level forwarders: NAME ## C reads the slot and reaches the host routine.",
           "#pragma once", "", '#include "zelopen.h"', "", 'extern "C" {']
    for s in services:
        out.append(wrap(f"ZEL_INTERNAL {RESULT_C[s.result]} {s.NAME}C", s.forwarder_parameters(), ";"))
    out += ["}", ""]
    return "\n".join(out)


def fortran_interfaces(services, packing):
    out = [generated_notice("!", "binding/service_table.def").rstrip(),
           "! Interfaces of the service routines whose arguments zelopen knows. USE ZELOPEN in a user",
           "! subroutine and gfortran checks each call of them: the number of arguments, their types",
           "! and ranks. Code without USE ZELOPEN compiles as before. The host's other routines are",
           "! called as external procedures, as always, and so are those that tell the host fixed",
           "! lengths of arguments whose types are the host's alone (DESCRIP, READPROP2, WREAD78_DLL).",
           "! USER1 and USERF are not here: a subroutine cannot use its own interface",
           "! (zelopen_add_module checks their argument counts instead). An argument whose type the",
           "! host alone knows takes anything by address (NO_ARG_CHECK) and carries no hidden length.",
           "module zelopen", "  implicit none", "  interface"]
    for s in services:
        if s.any or s.fixed_lengths or s.NAME in PACKED_NAMES_ROUTINE:
            continue
        result = next((a for a in s.arguments if a.result), None)
        dummies = [a for a in s.explicit if not a.result]
        names = ", ".join(a.name for a in dummies)
        if result:
            out.append(f"    character(len={result.length}) function {s.name}({names})")
        elif s.result == "SUBROUTINE":
            out.append(f"    subroutine {s.name}({names})")
        else:
            out.append(f"    {FORTRAN_SCALARS[s.result]} function {s.name}({names})")
        hosts = [a.name for a in dummies if a.kind == "HOST"]
        if hosts:
            out.append(f"      !GCC$ ATTRIBUTES NO_ARG_CHECK :: {', '.join(hosts)}")
            out.append(f"      type(*), dimension(*) :: {', '.join(hosts)}")
        for a in dummies:
            if a.kind == "CHARACTER":
                out.append(f"      character(len=*) :: {a.name}")
            elif a.kind in SCALARS:
                out.append(f"      {FORTRAN_SCALARS[a.kind]} :: {a.name}")
            elif a.kind.endswith("_ARRAY"):
                out.append(f"      {FORTRAN_SCALARS[a.kind[:-6]]} :: {a.name}(*)")
        out.append("    end " + ("function" if result or s.result != "SUBROUTINE" else "subroutine"))
        out.append("")
    out.append(packing.rstrip("\n"))
    out += ["  end interface", "end module", ""]
    return "\n".join(out)


def fortran_names(services):
    out = [generated_notice("/*", "binding/service_table.def").rstrip() + " */",
           "/*",
           " * gfortran calls an external procedure by its name in lower case with one underscore",
           " * appended: CALL GENERIC reaches generic_, X = NAMEEXP(I) reaches nameexp_. A routine that",
           " * passes its call through carries that name as a label of its own forwarder",
           " * (plain_forwarders.S); each of the others, and the packing routine, which has no slot,",
           " * answers to it through a jump that leaves every register and the stack as the caller",
           " * set them.",
           " */",
           '#include "asm_function.h"', "", "    .text"]
    for s in services:
        if s.callable != "PASS_THROUGH":
            out.append(f"ZEL_ASM_JUMP_ENTRY({s.user_name.lower()}_, {s.user_name})")
    out += ["ZEL_ASM_JUMP_ENTRY(charreal_, CHARREAL)", "", "ZEL_ASM_FILE_END", ""]
    return "\n".join(out)


def fixed_length_wrappers(services):
    out = [generated_notice("//", "binding/service_table.def"),
           "// The routines that tell the host fixed lengths and need nothing else: each hands its",
           "// caller's explicit arguments on and tells the host the table's lengths. A character",
           "// variable at least as long as the host is told is handed on itself; a shorter one",
           "// reaches the host as a blank-padded scratch of the host's length, assigned back after",
           "// the call unless the host only reads it. The lengths that the caller passed are read",
           "// only to see whether a variable is too short.",
           '#include "character.h"', '#include "forwarders.h"', ""]
    for s in services:
        if s.callable != "FIXED_LENGTHS":
            continue
        characters = s.characters
        if any(a.length is None for a in characters):
            raise SystemExit(f"service table: {s.NAME}: a FIXED_LENGTHS routine tells every length")
        parameters = [f"{a.c_type()} {a.name}" for a in s.explicit]
        parameters += [f"zel_len {a.name}_length" for a in characters]
        parameters += ["zel_len" for a in s.fixed_lengths]
        out.append(wrap(f'extern "C" {RESULT_C[s.result]} {s.NAME}', parameters, " {"))
        for a in characters:
            holder = "FixedLengthInput" if a.read_only else "FixedLengthArgument"
            out.append(f"    zel::{holder}<{a.length}> host_{a.name}({a.name}, {a.name}_length);")
        arguments = [f"host_{a.name}.text()" if a.is_character else a.name for a in s.explicit]
        arguments += [str(a.length) for a in characters]
        arguments += [str(a.length) for a in s.fixed_lengths]
        call = f"{s.NAME}C"
        if s.result == "SUBROUTINE":
            out.append(wrap(f"    {call}", arguments, ";", indent=8))
        else:
            out.append(wrap(f"    const {RESULT_C[s.result]} result = {call}", arguments, ";", indent=8))
        for a in characters:
            if not a.read_only:
                out.append(f"    host_{a.name}.copy_back();")
        if not characters:
            out.append("    // A caller may pass fewer arguments than declared: no tail call over its stack.")
            out.append("    ZEL_NOT_A_TAIL_CALL();")
        if s.result != "SUBROUTINE":
            out.append("    return result;")
        out += ["}", ""]
    return "\n".join(out)


def host_parameters(s):
    """The host routine's own parameters: LENGTH32 lengths arrive as 32-bit integers."""
    if s.any:
        return []
    parameters = [f"{a.c_type(HOST_SCALARS)} {a.name}" for a in s.explicit]
    parameters += [f"std::int64_t {a.name}_length" for a in s.characters]
    parameters += [f"{'std::int32_t' if a.kind == 'LENGTH32' else 'std::int64_t'} {a.name}" for a in s.fixed_lengths]
    return parameters


def zelhost_declarations(services, served):
    out = [generated_notice("//", "binding/service_table.def"),
           "// The service routines as the stand-in host exports them from its main executable, with",
           "// the parameters the table gives (none where the arguments are the host's business).",
           "//",
           "// Served (host/service/served_services.cpp): " + ", ".join(s.NAME for s in services if s.NAME in served),
           "// Not served (stand-ins in zelhost_unserved.cpp that do nothing and yield zero): the other "
           f"{sum(1 for s in services if s.NAME not in served)}.",
           "#pragma once", "", "#include <cstdint>", "", '#include "export.h"', ""]
    for s in services:
        out.append(wrap(f"ZEL_EXPORT {HOST_RESULT[s.result]} {s.NAME}", host_parameters(s), ";"))
    out.append("")
    return "\n".join(out)


def zelhost_unserved(services, served):
    out = [generated_notice("//", "binding/service_table.def and host/service/served_services.cpp"),
           "// zelhost's stand-ins for the service routines that served_services.cpp does not define:",
           "// each does nothing, reports the call when asked to, and yields zero of its kind.",
           '#include "service/host_services.h"', '#include "zelhost_services.h"', ""]
    for s in services:
        if s.NAME in served:
            continue
        parameters = [p.rsplit(" ", 1)[0] for p in host_parameters(s)]
        if recordable(s):
            parameters = host_parameters(s)
        out.append(wrap(f"{HOST_RESULT[s.result]} {s.NAME}", parameters, " {"))
        if recordable(s):
            # A replay answers from the trace the calls that the recording build records.
            explicit = ", ".join(f"const_cast<void*>(static_cast<const void*>({a.name}))" for a in s.explicit)
            lengths = [f"{a.name}_length" for a in s.characters] + [a.name for a in s.fixed_lengths]
            out.append("    if (const auto answer = zelhost::service_answer()) {")
            out.append(f"        void* const arguments[] = {{{explicit}}};")
            out.append(f"        const std::int64_t lengths[] = {{{', '.join(lengths) or '0'}}};")
            field = {"SUBROUTINE": "", "REAL": ".real", "INTEGER": ".integer"}[s.result]
            keyword = "return " if s.result != "SUBROUTINE" else ""
            out.append(f"        {keyword}answer({s.slot}, arguments, lengths){field};")
            if s.result == "SUBROUTINE":
                out.append("        return;")
            out.append("    }")
        out.append(f'    zelhost::report_unserved_call("{s.NAME}");')
        if s.result != "SUBROUTINE":
            out.append("    return 0;")
        out += ["}", ""]
    return "\n".join(out)


def signatures(services):
    kinds = {"ANY": "any", "HOST": "host", "INTEGER": "integer", "REAL": "real", "DOUBLE": "double_precision",
             "INTEGER_ARRAY": "integer_array", "REAL_ARRAY": "real_array", "DOUBLE_ARRAY": "double_array",
             "CHARACTER": "character", "LENGTH": "length", "LENGTH32": "length32"}
    out = [generated_notice("//", "binding/service_table.def"),
           "// The service routine table as data, for tests that check what reaches the host.",
           "#pragma once", "", "namespace zel::signature {", "",
           "enum class Kind { " + ", ".join(dict.fromkeys(kinds.values())) + " };",
           "enum class Result { real, integer, subroutine };",
           "enum class Callable { pass_through, fixed_lengths, adapts };",
           "", "// length: the fixed length a CHARACTER or LENGTH argument tells the host, -1 for the caller's.",
           "struct Argument {", "    Kind kind;", "    int length;", "    bool read_only;",
           "    bool result;  // the user-callable routine returns it as a CHARACTER function result",
           "};", "", "struct Service {", "    const char* name;", "    const char* user_name;",
           "    Result result;", "    bool fixed_call;  // the forwarder calls the host with a fixed list",
           "    Callable callable;", "    int argument_count;  // 0 for any arguments",
           "    Argument arguments[20];", "};", "", "inline constexpr Service services[] = {"]
    for s in services:
        arguments = ", ".join(
            f"{{Kind::{kinds[a.kind]}, {a.length if a.length is not None else -1}, "
            f"{str(a.read_only).lower()}, {str(a.result).lower()}}}" for a in s.arguments)
        out.append(f'    {{"{s.NAME}", "{s.user_name}", Result::{s.result.lower()}, '
                   f'{str(s.forwarder == "FIXED_CALL").lower()}, Callable::{s.callable.lower()}, '
                   f"{len(s.arguments)}, {{{arguments}}}}},")
    out += ["};", "", "}  // namespace zel::signature", ""]
    return "\n".join(out)


def probe_hand_out(services):
    out = [generated_notice("//", "binding/service_table.def"),
           "// Each slot's user-callable routine, as user code reaches it by name (the C++ overloads",
           "// for character arrays beside some of them are passed by)."]
    for s in services:
        if s.NAME in PACKED_NAMES_ROUTINE:
            pointer = f"&{s.user_name}"
        else:
            types = ", ".join(p if p == "..." else p.rsplit(" ", 1)[0]
                              for p in (["..."] if s.user_takes_any else
                                        [q.split(" ZEL_FIXED_LENGTH")[0] for q in s.user_parameters(False)]))
            pointer = f"static_cast<{s.user_result()} (*)({types})>(&{s.NAME})"
        out.append(f"routines.service[{s.slot}] = reinterpret_cast<void*>({pointer});")
    out.append("")
    return "\n".join(out)


RECORDED_KINDS = {"HOST": "host", "INTEGER": "integer", "REAL": "real", "DOUBLE": "double_precision",
                  "INTEGER_ARRAY": "integer_array", "REAL_ARRAY": "real_array",
                  "DOUBLE_ARRAY": "double_array", "CHARACTER": "character"}


def recordable(s):
    """A routine whose explicit arguments the table types, one by one."""
    return not s.any


def recording_table(services):
    out = [generated_notice("//", "binding/service_table.def"),
           "// The table as the trace's service records need it: each routine's explicit arguments",
           "// in order, what the host may write, and how many elements of an array it fills.",
           "#pragma once", "", "namespace zel::recorded {", "",
           "enum class Kind : unsigned char { " + ", ".join(dict.fromkeys(RECORDED_KINDS.values())) + " };",
           "", "struct Argument {", "    const char* name;", "    Kind kind;",
           "    bool read_only;",
           "    // An array's elements that the host fills: n >= 0, or -1 - i for as many as the",
           "    // explicit argument i holds after the call.",
           "    int extent;", "};", "",
           "struct Service {", "    const char* name;", "    char result;  // 'R' REAL, 'I' INTEGER, 'S' subroutine",
           "    bool typed;   // false: the arguments are the host's business and are not recorded",
           "    int explicit_count;", "    int length_count;  // LENGTH arguments after the characters' lengths",
           "    Argument arguments[12];", "};", "", "inline constexpr Service services[] = {"]
    for s in services:
        arguments = []
        for i, a in enumerate(s.explicit):
            extent = -1 if a.extent is None and a.kind.endswith("_ARRAY") else 0
            if a.extent is not None:
                if a.extent.isdigit():
                    extent = int(a.extent)
                else:
                    index = next((j for j, b in enumerate(s.explicit) if b.name == a.extent), None)
                    if index is None or s.explicit[index].kind != "INTEGER":
                        raise SystemExit(f"service table: {s.NAME}: {a.name}'s extent {a.extent} is no INTEGER argument")
                    extent = -1 - index
            elif a.kind.endswith("_ARRAY"):
                raise SystemExit(f"service table: {s.NAME}: array {a.name} needs an extent, (n) or (name)")
            arguments.append(f'{{"{a.name}", Kind::{RECORDED_KINDS[a.kind]}, {str(a.read_only).lower()}, {extent}}}')
        result = {"REAL": "'R'", "INTEGER": "'I'", "SUBROUTINE": "'S'"}[s.result]
        out.append(f'    {{"{s.NAME}", {result}, {str(recordable(s)).lower()}, {len(s.explicit)}, '
                   f"{len(s.fixed_lengths)}, {{{', '.join(arguments)}}}}},")
    out += ["};", "", "}  // namespace zel::recorded", ""]
    return "\n".join(out)


def recording_thunks(services):
    out = [generated_notice("//", "binding/service_table.def"),
           "// What the recording build puts in the slot of each routine whose arguments the table",
           "// types: a routine of the host's own form that records the call around the host's.",
           '#include <cstdint>', "", '#include "recorder.h"', "", "namespace {"]
    names = []
    for s in services:
        if not recordable(s):
            names.append("nullptr")
            continue
        parameters = host_parameters(s)
        names.append(f"reinterpret_cast<void*>(&record_{s.NAME})")
        out.append(wrap(f"{HOST_RESULT[s.result]} record_{s.NAME}", parameters, " {"))
        explicit = ", ".join(f"const_cast<void*>(static_cast<const void*>({a.name}))" for a in s.explicit)
        lengths = [f"{a.name}_length" for a in s.characters] + [a.name for a in s.fixed_lengths]
        out.append(f"    void* const arguments[] = {{{explicit}}};")
        out.append(f"    const std::int64_t lengths[] = {{{', '.join(lengths) or '0'}}};")
        out.append(f"    zel::recording::ServiceCall call({s.slot}, arguments, lengths);")
        types = ", ".join(p.rsplit(" ", 1)[0] for p in parameters)
        call = wrap(f"reinterpret_cast<{HOST_RESULT[s.result]} (*)({types})>(call.host())",
                    [p.rsplit(" ", 1)[1] for p in parameters], "", indent=8)
        if s.result == "SUBROUTINE":
            out.append(f"    {call};")
            out.append("    call.finish(0, 0.0f);")
        else:
            out.append(f"    const {HOST_RESULT[s.result]} result = {call};")
            out.append("    call.finish(" + ("result, 0.0f" if s.result == "INTEGER" else "0, result") + ");")
            out.append("    return result;")
        out += ["}", ""]
    out += ["}  // namespace", "", "namespace zel::recording {", "",
            "void* const recording_routines[] = {"]
    out += [f"    {n}," for n in names]
    out += ["};", "", "}  // namespace zel::recording", ""]
    return "\n".join(out)


def write(path, content):
    try:
        if open(path).read() == content:
            return
    except FileNotFoundError:
        pass
    with open(path, "w") as file:
        file.write(content)


def main():
    table, served_source, packing, folder = sys.argv[1:5]
    services = parse(table)
    served = set(re.findall(r"^ZEL_EXPORT\s+[\w:]+\s+(\w+)\(", open(served_source).read(), flags=re.M))
    unknown = served - {s.NAME for s in services}
    if unknown:
        raise SystemExit(f"{served_source} serves routines that the table lacks: {', '.join(sorted(unknown))}")
    os.makedirs(folder, exist_ok=True)
    outputs = {
        "zelopen_services.h": user_declarations(services),
        "service_forwarders.h": forwarder_declarations(services),
        "zelopen.f90": fortran_interfaces(services, open(packing).read()),
        "fortran_names.S": fortran_names(services),
        "fixed_length_wrappers.cpp": fixed_length_wrappers(services),
        "zelhost_services.h": zelhost_declarations(services, served),
        "zelhost_unserved.cpp": zelhost_unserved(services, served),
        "service_signatures.h": signatures(services),
        "probe_hand_out.inc": probe_hand_out(services),
        "service_recording.h": recording_table(services),
        "recording_thunks.cpp": recording_thunks(services),
    }
    for name, content in outputs.items():
        write(os.path.join(folder, name), content)


if __name__ == "__main__":
    main()
