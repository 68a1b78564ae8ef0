#!/usr/bin/env python3
"""Writes C++ stubs of WebView2 interfaces, read from the SDK's own WebView2.h.

For each interface named on the command line the header gets NotImplemented<Interface>: the
interface with every member of it and of its bases (below IUnknown) answering E_NOTIMPL. Stub<...>
adds IUnknown (a counted reference, QueryInterface along each interface's chain) to one or more of
them. A test double derives from Stub<...> and overrides only what it does.

Only the C++ half of the MIDL output is read: the `MIDL_INTERFACE("...") Name : public Base
{ public: ... };` blocks; their C twins (the lpVtbl structs) say the same again. Anything in a
stubbed interface that is not an HRESULT member declared `= 0` stops the build, as does an
interface or an interface id that the header does not have: the stubs follow the header or fail,
never quietly differ from it. Parameter names are kept as comments, so no parameter is unused.

    make_interface_stubs.py --header WebView2.h --output stubs.hpp ICoreWebView2_8 ...
"""

import argparse
import re
import sys

INTERFACE_RE = re.compile(
    r'MIDL_INTERFACE\("[0-9A-Fa-f-]+"\)\s*'
    r"(?P<name>\w+)\s*:\s*public\s+(?P<base>\w+)\s*"
    r"\{\s*public:(?P<body>.*?)\n\s*\};",
    re.S,
)
MEMBER_RE = re.compile(
    r"virtual\s+(?P<result>\w+)\s+STDMETHODCALLTYPE\s+(?P<name>\w+)\s*"
    r"\((?P<params>[^()]*)\)\s*=\s*0$",
    re.S,
)
PARAM_RE = re.compile(r"^(?P<type>.*[\s*&])(?P<name>\w+)$", re.S)
COMMENT_RE = re.compile(r"/\*.*?\*/|//[^\n]*", re.S)


class StubError(Exception):
    pass


def parse_members(interface, body):
    """(name, [(type, parameter name)]) for each member, in vtable order."""
    members = []
    for statement in COMMENT_RE.sub(" ", body).split(";"):
        statement = " ".join(statement.split())
        if not statement:
            continue
        match = MEMBER_RE.match(statement)
        if not match:
            raise StubError(f"{interface}: not a pure virtual member: {statement!r}")
        if match["result"] != "HRESULT":
            raise StubError(
                f"{interface}::{match['name']} returns {match['result']}, not HRESULT"
            )
        params = []
        text = match["params"].strip()
        if text and text != "void":
            for param in text.split(","):
                param = param.strip()
                found = PARAM_RE.match(param)
                if not found or not found["type"].strip():
                    raise StubError(f"{interface}::{match['name']}: parameter {param!r}")
                params.append((" ".join(found["type"].split()), found["name"]))
        members.append((match["name"], params))
    return members


def parse_header(text):
    """{name: (base, body)} for every interface of the header's C++ part. Bodies are read only
    for the interfaces stubbed, so that an oddity elsewhere in the header stops nothing."""
    interfaces = {}
    for match in INTERFACE_RE.finditer(text):
        name = match["name"]
        if name in interfaces:
            raise StubError(f"{name} is declared twice")
        interfaces[name] = (match["base"], match["body"])
    if not interfaces:
        raise StubError("no MIDL_INTERFACE blocks found: is this WebView2.h?")
    return interfaces


def chain(interfaces, name):
    """The interface and its bases, most derived first, IUnknown left out."""
    names = []
    while name != "IUnknown":
        if name not in interfaces:
            raise StubError(
                f"{name} is not an interface of the header"
                + (f" (a base of {names[0]})" if names else "")
            )
        names.append(name)
        name = interfaces[name][0]
    return names


def render_stub(interfaces, name, iids):
    lines = [
        "template <>",
        f"class NotImplemented<{name}> : public {name} {{",
        "  public:",
    ]
    names = chain(interfaces, name)
    for each in names:
        if each not in iids:
            raise StubError(f"the header has no IID_{each}")
        lines.append(f"    // {each}")
        for member, params in parse_members(each, interfaces[each][1]):
            signature = ", ".join(f"{kind} /*{param}*/" for kind, param in params)
            lines.append(
                f"    HRESULT STDMETHODCALLTYPE {member}({signature}) override "
                "{ return E_NOTIMPL; }"
            )
    lines += [
        "",
        "  protected:",
        f"    // This object as {name} or one of its bases; null for any other id.",
        "    void* interface_for(REFIID id) {",
    ]
    for each in names:
        lines.append(
            f"        if (id == IID_{each}) return static_cast<{each}*>(this);"
        )
    lines += ["        return nullptr;", "    }", "};", ""]
    return "\n".join(lines)


PROLOGUE = """\
// Written by make_interface_stubs.py from {header}; do not edit.
// Stubs of the WebView2 interfaces {names}.
#pragma once

#include <atomic>

#include <windows.h>

#include "WebView2.h"

namespace sorvik::test::webview2 {{

// Interface with every member of it and of its bases answering E_NOTIMPL; specialised below.
template <typename Interface>
class NotImplemented;

// A COM object of Interfaces: counted references (the object deletes itself when the last goes),
// QueryInterface answering IUnknown and each interface with all of its bases. IUnknown is the
// first interface's, so the object keeps one identity.
template <typename First, typename... Rest>
class Stub : public NotImplemented<First>, public NotImplemented<Rest>... {{
  public:
    Stub() = default;
    Stub(const Stub&) = delete;
    Stub& operator=(const Stub&) = delete;

    ULONG STDMETHODCALLTYPE AddRef() override {{ return ++references_; }}
    ULONG STDMETHODCALLTYPE Release() override {{
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {{
        if (!out) return E_POINTER;
        *out = id == IID_IUnknown ? static_cast<IUnknown*>(static_cast<First*>(this)) : find(id);
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }}

  protected:
    virtual ~Stub() = default;

  private:
    void* find(REFIID id) {{
        void* found = this->NotImplemented<First>::interface_for(id);
        ((found = found ? found : this->NotImplemented<Rest>::interface_for(id)), ...);
        return found;
    }}

    std::atomic<ULONG> references_{{1}};
}};

"""

EPILOGUE = "}  // namespace sorvik::test::webview2\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--header", required=True, help="the SDK's WebView2.h")
    parser.add_argument("--output", required=True, help="the header to write")
    parser.add_argument("interfaces", nargs="+", help="interfaces to stub")
    args = parser.parse_args()

    with open(args.header, encoding="utf-8", errors="replace") as file:
        text = file.read()
    try:
        interfaces = parse_header(text)
        iids = set(re.findall(r"\bconst IID IID_(\w+)\s*=", text))
        sections = [PROLOGUE.format(header="WebView2.h", names=", ".join(args.interfaces))]
        for name in dict.fromkeys(args.interfaces):
            sections.append(render_stub(interfaces, name, iids))
        sections.append(EPILOGUE)
    except StubError as error:
        sys.exit(f"make_interface_stubs.py: {args.header}: {error}")

    with open(args.output, "w", encoding="utf-8") as file:
        file.write("\n".join(sections))


if __name__ == "__main__":
    main()
