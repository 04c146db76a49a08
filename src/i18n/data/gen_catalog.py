#!/usr/bin/env python3
"""Gathers the text catalogue from the program's sources: every Korean/English
pair written as string literals where the program hands a fixed pair to its
text lookup, kept when both texts are single-line and not empty, each pair
once, ordered by the Korean text's code points (UTF-8 bytes), then the
English text's.

Recognised forms (adjacent literals are joined, comments are skipped):
  UiText("ko", "en")  UiTextFormat("ko", "en", {...})  UiTextPlain("ko", "en")
  TUiTextPair{"ko", "en"}  TUiTextPair name{"ko", "en"}  TUiTextPair name = {"ko", "en"}
  TUiTextPair name[] = {{"ko", "en"}, ...}
  VARNEL_UI_TEXT(Name, "ko", "en")  VARNEL_UI_PAIR(Id, "ko", "en")  (AppUiTextPairs.inc)
  ApplySectionTexts({{control, "ko", "en"}, ...})  TSectionText(control, "ko", "en")
  the form kits' calls with a "ko", "en" argument pair: RefuseField(...), AddFieldLabel(card, ...), ...
A pair whose member is not a pure literal (a variable, a concatenation with
one) is not a fixed pair and is left out. VARNEL_UI_PAIR_NOT_KEY pairs are
formatted before they are looked up, so they are left out too.

usage: gen_catalog.py OUT.cpp SRC_DIR [DEPFILE]   writes the table of TranslationCatalog.h
       gen_catalog.py --json SRC_DIR               prints the pairs as a JSON array
"""
import json
import os
import sys

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
from gen_common import c_literal, write_if_changed  # noqa: E402

SOURCE_SUFFIXES = (".cpp", ".h", ".inc")
CALLS = {"UiText", "UiTextFormat", "UiTextPlain"}
MACROS = {"VARNEL_UI_TEXT", "VARNEL_UI_PAIR"}
PAIR_TYPE = "TUiTextPair"
# A settings section's rows of control and pair, and one such row alone.
ROW_CALLS = {"ApplySectionTexts"}
ROW_TYPE = "TSectionText"
# The form kits' calls that take a pair of literals among their arguments.
KIT_CALLS = {"WarnNotice", "RefuseField", "AddFieldLabel", "Refuse", "RefuseMoney", "AcceptCatalogName", "SetTexts"}

SIMPLE_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "v": "\v", "f": "\f", "a": "\a", "b": "\b",
                  "0": "\0", "\\": "\\", "'": "'", '"': '"', "?": "?"}


class ScanError(Exception):
    pass


def tokenize(text, path):
    """Yields (kind, value, line): kind is "str" (bytes), "id", or "punct"."""
    i = 0
    n = len(text)
    line = 1
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif c in " \t\r\f\v\\":
            i += 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            if j < 0:
                raise ScanError("%s:%d: unterminated comment" % (path, line))
            line += text.count("\n", i, j)
            i = j + 2
        elif c == "#":
            # Preprocessor lines (an #include path is no text); macro bodies
            # continue over backslash-newlines.
            j = i
            while True:
                k = text.find("\n", j)
                if k < 0:
                    k = n
                    break
                if text[k - 1:k] == "\\" or text[k - 2:k] == "\\\r":
                    j = k + 1
                    continue
                break
            line += text.count("\n", i, k)
            i = k
        elif c.isalpha() or c == "_":
            j = i
            while j < n and (text[j].isalnum() or text[j] == "_"):
                j += 1
            word = text[i:j]
            if j < n and text[j] in "\"'" and word in ("u8", "u", "U", "L", "R", "u8R", "uR", "UR", "LR"):
                if word.endswith("R") and text[j] == '"':
                    k = text.find("(", j)
                    delim = text[j + 1:k]
                    end = text.find(")" + delim + '"', k)
                    if k < 0 or end < 0:
                        raise ScanError("%s:%d: unterminated raw literal" % (path, line))
                    body = text[k + 1:end]
                    if word.startswith("u8") or word == "R":
                        yield ("str", bytearray(body.encode("utf-8")), line)
                    else:
                        yield ("other", None, line)
                    line += text.count("\n", i, end)
                    i = end + len(delim) + 2
                    continue
                if word == "u8" and text[j] == '"':
                    i = j
                    continue
                # Wide and UTF-16/32 literals are no UTF-8 text of ours.
                i = j
                q = text[j]
                j += 1
                while j < n and text[j] != q:
                    j += 2 if text[j] == "\\" else 1
                yield ("other", None, line)
                i = j + 1
                continue
            yield ("id", word, line)
            i = j
        elif c == '"':
            j = i + 1
            while j < n and text[j] != '"':
                if text[j] == "\n":
                    raise ScanError("%s:%d: line break inside a literal" % (path, line))
                j += 2 if text[j] == "\\" else 1
            if j >= n:
                raise ScanError("%s:%d: unterminated literal" % (path, line))
            yield ("str", decode_literal(text[i + 1:j], "%s:%d" % (path, line)), line)
            i = j + 1
        elif c == "'":
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            yield ("other", None, line)
            i = j + 1
        elif c.isdigit():
            j = i
            while j < n and (text[j].isalnum() or text[j] in "._'"):
                j += 1
            yield ("other", None, line)
            i = j
        else:
            yield ("punct", c, line)
            i += 1


def decode_literal(body, where):
    """The UTF-8 bytes a narrow literal stands for."""
    raw = bytearray()
    i = 0
    n = len(body)
    while i < n:
        c = body[i]
        if c != "\\":
            raw.extend(c.encode("utf-8"))
            i += 1
            continue
        i += 1
        if i >= n:
            raise ScanError("%s: dangling backslash in a literal" % where)
        c = body[i]
        if c == "x":
            j = i + 1
            while j < n and body[j] in "0123456789abcdefABCDEF":
                j += 1
            if j == i + 1:
                raise ScanError("%s: \\x without digits" % where)
            raw.append(int(body[i + 1:j], 16) & 0xFF)
            i = j
        elif c in "01234567":
            j = i
            while j < n and j < i + 3 and body[j] in "01234567":
                j += 1
            raw.append(int(body[i:j], 8) & 0xFF)
            i = j
        elif c in "uU":
            width = 4 if c == "u" else 8
            digits = body[i + 1:i + 1 + width]
            if len(digits) != width:
                raise ScanError("%s: short \\%s escape" % (where, c))
            raw.extend(chr(int(digits, 16)).encode("utf-8"))
            i += 1 + width
        elif c in SIMPLE_ESCAPES:
            raw.extend(SIMPLE_ESCAPES[c].encode("utf-8"))
            i += 1
        else:
            raise ScanError("%s: unknown escape \\%s" % (where, c))
    return raw


class Tokens:
    def __init__(self, toks):
        self.toks = toks

    def literal_at(self, i, stops):
        """Joined adjacent literals starting at i, when they form the whole
        argument (the next token is one of stops): (bytes, index after)."""
        toks = self.toks
        if i >= len(toks) or toks[i][0] != "str":
            return None, i
        raw = bytearray()
        while i < len(toks) and toks[i][0] == "str":
            raw.extend(toks[i][1])
            i += 1
        if i < len(toks) and toks[i][0] == "punct" and toks[i][1] in stops:
            return bytes(raw), i
        return None, i

    def is_punct(self, i, ch):
        return i < len(self.toks) and self.toks[i][0] == "punct" and self.toks[i][1] == ch

    def is_id(self, i):
        return i < len(self.toks) and self.toks[i][0] == "id"

    def after_expression(self, i):
        """The index of the "," that ends the expression starting at i (brackets
        balanced), or None when its list closes first."""
        depth = 0
        while i < len(self.toks):
            kind, value, _ = self.toks[i]
            if kind == "punct":
                if value in "([{":
                    depth += 1
                elif value in ")]}":
                    if depth == 0:
                        return None
                    depth -= 1
                elif value == "," and depth == 0:
                    return i
            i += 1
        return None

    def after_braces(self, i):
        """The index after the braced list that opens at i."""
        depth = 0
        while i < len(self.toks):
            if self.is_punct(i, "{"):
                depth += 1
            elif self.is_punct(i, "}"):
                depth -= 1
                if depth == 0:
                    return i + 1
            i += 1
        return i

    def pair_at(self, i, close):
        """"ko", "en" followed by close (or "," when close is ","): the pair and the index after it."""
        ko, j = self.literal_at(i, ",")
        if ko is None:
            return None, i
        en, k = self.literal_at(j + 1, close)
        if en is None:
            return None, i
        return (ko, en), k


def scan_tokens(toks, path):
    t = Tokens(toks)
    pairs = []
    i = 0
    n = len(toks)
    while i < n:
        kind, value, line = toks[i]
        if kind != "id":
            i += 1
            continue
        if value in CALLS and t.is_punct(i + 1, "("):
            pair, j = t.pair_at(i + 2, ",)")
            if pair:
                pairs.append((pair, "%s:%d" % (path, line)))
            i += 2
            continue
        if value in KIT_CALLS and t.is_punct(i + 1, "("):
            j = i + 2
            while j is not None and j < n:
                pair, _ = t.pair_at(j, ",)")
                if pair:
                    pairs.append((pair, "%s:%d" % (path, toks[j][2])))
                    break
                comma = t.after_expression(j)
                j = None if comma is None else comma + 1
            i += 2
            continue
        if value in MACROS and t.is_punct(i + 1, "(") and t.is_id(i + 2) and t.is_punct(i + 3, ","):
            pair, j = t.pair_at(i + 4, ")")
            if pair:
                pairs.append((pair, "%s:%d" % (path, line)))
            i += 4
            continue
        if value in ROW_CALLS and t.is_punct(i + 1, "(") and t.is_punct(i + 2, "{"):
            j = i + 3
            while t.is_punct(j, "{"):
                comma = t.after_expression(j + 1)
                if comma is not None:
                    pair, _ = t.pair_at(comma + 1, "}")
                    if pair:
                        pairs.append((pair, "%s:%d" % (path, toks[comma + 1][2])))
                j = t.after_braces(j)
                if t.is_punct(j, ","):
                    j += 1
            i = j
            continue
        if value == ROW_TYPE and t.is_punct(i + 1, "("):
            comma = t.after_expression(i + 2)
            if comma is not None:
                pair, _ = t.pair_at(comma + 1, ")")
                if pair:
                    pairs.append((pair, "%s:%d" % (path, line)))
            i += 2
            continue
        if value == PAIR_TYPE:
            j = i + 1
            if t.is_id(j):
                j += 1
            array = False
            if t.is_punct(j, "["):
                array = True
                j += 1
                while j < n and not t.is_punct(j, "]"):
                    j += 1
                j += 1
            if t.is_punct(j, "="):
                j += 1
            if not t.is_punct(j, "{"):
                i += 1
                continue
            j += 1
            if not array:
                pair, k = t.pair_at(j, "}")
                if pair:
                    pairs.append((pair, "%s:%d" % (path, toks[j][2] if j < n else line)))
                i = j
                continue
            # A braced list of braced pairs.
            while t.is_punct(j, "{"):
                pair, k = t.pair_at(j + 1, "}")
                if pair:
                    pairs.append((pair, "%s:%d" % (path, toks[j + 1][2])))
                    j = k + 1
                else:
                    while j < n and not t.is_punct(j, "}"):
                        j += 1
                    j += 1
                if t.is_punct(j, ","):
                    j += 1
            i = j
            continue
        i += 1
    return pairs


def source_files(src_dir):
    files = []
    dirs = []
    for root, subdirs, names in os.walk(src_dir):
        subdirs.sort()
        dirs.append(root)
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                files.append(os.path.join(root, name))
    return files, dirs


def single_line_text(raw):
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        return None
    if text == "":
        return None
    for ch in text:
        o = ord(ch)
        if o < 0x20 or 0x7F <= o <= 0x9F or o in (0x2028, 0x2029):
            return None
    return text


def gather(src_dir):
    files, dirs = source_files(src_dir)
    seen = set()
    entries = []
    for path in files:
        with open(path, "r", encoding="utf-8") as f:
            text = f.read()
        rel = os.path.relpath(path, src_dir)
        try:
            toks = list(tokenize(text, rel))
        except ScanError as e:
            sys.stderr.write("gen_catalog: %s\n" % e)
            sys.exit(1)
        for (ko_raw, en_raw), _where in scan_tokens(toks, rel):
            ko = single_line_text(ko_raw)
            en = single_line_text(en_raw)
            if ko is None or en is None:
                continue
            if (ko, en) in seen:
                continue
            seen.add((ko, en))
            entries.append((ko, en))
    entries.sort(key=lambda p: (p[0].encode("utf-8"), p[1].encode("utf-8")))
    return entries, files, dirs


def depfile_path(p):
    return os.path.abspath(p).replace("\\", "\\\\").replace(" ", "\\ ")


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "--json":
        entries, _, _ = gather(args[1])
        sys.stdout.write(json.dumps([[ko, en] for ko, en in entries], ensure_ascii=False))
        return
    if len(args) not in (2, 3):
        sys.stderr.write(__doc__)
        sys.exit(2)
    out_path, src_dir = args[0], args[1]
    entries, files, dirs = gather(src_dir)
    lines = ["// Generated by gen_catalog.py from the program's sources. Do not edit.",
             '#include "i18n/TranslationCatalog.h"', "", "namespace varnel {", "", "namespace {", "",
             "const TCatalogRow kCatalogRows[] = {"]
    for ko, en in entries:
        lines.append("    {%s, %s}," % (c_literal(ko), c_literal(en)))
    if not entries:
        lines.append("    {nullptr, nullptr},")
    lines += ["};", "", "}  // namespace", "",
              "TCatalogRows BuiltInCatalogRows() { return {kCatalogRows, %d}; }" % len(entries), "",
              "}  // namespace varnel", ""]
    write_if_changed(out_path, "\n".join(lines))
    if len(args) == 3:
        # Every scanned file and folder: a changed source or a new file in a
        # folder gathers the catalogue again.
        deps = [depfile_path(p) for p in files + dirs]
        with open(args[2], "w", encoding="utf-8") as f:
            f.write("%s: \\\n  %s\n" % (depfile_path(out_path), " \\\n  ".join(deps)))


if __name__ == "__main__":
    main()
