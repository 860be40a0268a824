#!/usr/bin/python3
"""Reads the cross-built Pelmora.exe and LZMA.dll back: the dialog template, the icon, the
version block and the PE facts the program depends on (machine, subsystem, ASLR, DEP, no SEH,
imports and exports), and what a release needs of them (no time stamps, no symbols, no debug
information, a debug link to the separate debug file).

Usage: test_windows_binaries.py BIN_DIR [unittest arguments, e.g. a TestCase name]
"""
import os
import re
import struct
import zlib
import sys
import unittest

import pefile

BIN_DIR = ""

LANG_CHINESE_SIMPLIFIED = 0x0804
RT_ICON = 3
RT_DIALOG = 5
RT_GROUP_ICON = 14
RT_VERSION = 16

IDD_DROP = 100
IDI_MAIN = 100
VS_VERSION_INFO = 1

DS_SETFONT = 0x40
STATIC_CLASS = 0x0082

DIALOG_HEADER = {
    "version": 1,
    "signature": 0xFFFF,
    "help_id": 0,
    "ex_style": 0x00040010,
    "style": 0x90C80844,
    "rect": (0, 0, 167, 97),
    "menu": None,
    "window_class": None,
    "caption": "Pelmora beta0.1 [t1]",
    "point_size": 9,
    "weight": 0,
    "italic": 0,
    "charset": 0,
    "typeface": "宋体",
}

CONTROLS = [
    {
        "help_id": 0,
        "ex_style": 0,
        "style": 0x50020001,
        "rect": (19, 22, 128, 24),
        "id": 0xFFFF,
        "window_class": STATIC_CLASS,
        "text": "把录像文件拖放到这里,会在录像文件的同目录内生成卡组文件2~4个.",
        "creation_data": b"",
    },
    {
        "help_id": 0,
        "ex_style": 0,
        "style": 0x50020000,
        "rect": (60, 85, 104, 9),
        "id": 0xFFFF,
        "window_class": STATIC_CLASS,
        "creation_data": b"",
    },
]

# The attribution line must fit its one 9-unit line in the dialog's font: a CJK character
# of that font is about 8 dialog units wide, a Latin one about 4.
ATTRIBUTION_WIDTH_UNITS = 104

FIXED_VERSION = {
    "Signature": 0xFEEF04BD,
    "FileVersionMS": 0x00000000,
    "FileVersionLS": 0x00000001,
    "ProductVersionMS": 0x00000000,
    "ProductVersionLS": 0x00000001,
    "FileFlagsMask": 0x3F,
    "FileFlags": 0x8,
    "FileOS": 0x40004,
    "FileType": 0x1,
}

FIXED_STRINGS = {
    "Comments": "Pelmora",
    "InternalName": "Pelmora",
    "ProductName": "Pelmora",
    "FileVersion": "0, 0, 0, 1",
    "ProductVersion": "0, 0, 0, 1",
    "PrivateBuild": "b0.1",
    "LegalTrademarks": "",
    "SpecialBuild": "",
}
OPEN_STRINGS = ["CompanyName", "FileDescription", "LegalCopyright", "OriginalFilename"]

IMAGE_FILE_MACHINE_I386 = 0x14C
IMAGE_FILE_RELOCS_STRIPPED = 0x0001
IMAGE_FILE_DLL = 0x2000
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2
IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE = 0x0040
IMAGE_DLLCHARACTERISTICS_NX_COMPAT = 0x0100
IMAGE_DLLCHARACTERISTICS_NO_SEH = 0x0400
IMAGE_DIRECTORY_ENTRY_BASERELOC = 5
IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG = 10
COFF_SYMBOL_SIZE = 18

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "shell32.dll", "ole32.dll", "msvcrt.dll"}

# Every import of each file, as the program has always been linked: a hardening flag or a
# runtime library that brings in another DLL or function changes what the program needs.
EXPECTED_IMPORTS = {
    "Pelmora.exe": {
        "kernel32.dll": [
            "CloseHandle",
            "CreateFileA",
            "DeleteCriticalSection",
            "EnterCriticalSection",
            "ExitProcess",
            "FlushFileBuffers",
            "FreeLibrary",
            "GetFileSize",
            "GetLastError",
            "GetModuleHandleA",
            "GetProcAddress",
            "GetStartupInfoA",
            "GlobalAlloc",
            "GlobalFree",
            "InitializeCriticalSection",
            "LeaveCriticalSection",
            "LoadLibraryA",
            "ReadFile",
            "SetUnhandledExceptionFilter",
            "Sleep",
            "TlsGetValue",
            "VirtualProtect",
            "VirtualQuery",
            "WriteFile",
        ],
        "msvcrt.dll": [
            "__getmainargs",
            "__initenv",
            "__p__acmdln",
            "__p__commode",
            "__p__fmode",
            "__set_app_type",
            "__setusermatherr",
            "_amsg_exit",
            "_cexit",
            "_initterm",
            "_iob",
            "_onexit",
            "abort",
            "calloc",
            "exit",
            "fprintf",
            "free",
            "fwrite",
            "malloc",
            "memcpy",
            "signal",
            "strlen",
            "strncmp",
            "vfprintf",
        ],
        "ole32.dll": ["CoGetMalloc"],
        "shell32.dll": ["DragFinish", "DragQueryFileA"],
        "user32.dll": [
            "DialogBoxParamA",
            "EndDialog",
            "LoadIconA",
            "MessageBoxA",
            "SendMessageA",
            "wsprintfA",
        ],
        "lzma.dll": ["LzmaUncompress"],
    },
    "LZMA.dll": {
        "kernel32.dll": [
            "DeleteCriticalSection",
            "EnterCriticalSection",
            "FreeLibrary",
            "GetLastError",
            "GetModuleHandleA",
            "GetProcAddress",
            "InitializeCriticalSection",
            "LeaveCriticalSection",
            "LoadLibraryA",
            "Sleep",
            "TlsGetValue",
            "VirtualProtect",
            "VirtualQuery",
        ],
        "msvcrt.dll": [
            "_amsg_exit",
            "_initterm",
            "_iob",
            "_lock",
            "_unlock",
            "abort",
            "calloc",
            "free",
            "fwrite",
            "malloc",
            "realloc",
            "strlen",
            "strncmp",
            "vfprintf",
        ],
    },
}

# The sections a linked image needs at run time, and the one that names its debug file.
RUNTIME_SECTIONS = {
    ".text",
    ".data",
    ".rdata",
    ".eh_frame",
    ".bss",
    ".edata",
    ".idata",
    ".CRT",
    ".tls",
    ".rsrc",
    ".reloc",
}
DEBUG_LINK_SECTION = ".gnu_debuglink"


def load(name):
    path = os.path.join(BIN_DIR, name)
    if not os.path.isfile(path):
        raise AssertionError(f"{path} is missing: build the windows preset first")
    return pefile.PE(path)


def debug_dir():
    return os.path.join(os.path.dirname(os.path.abspath(BIN_DIR)), "debug")


class Reader:
    """Little-endian reads over a resource's bytes, each checked against its end."""

    def __init__(self, data):
        self.data = data
        self.offset = 0

    def unpack(self, layout):
        size = struct.calcsize(layout)
        if self.offset + size > len(self.data):
            raise AssertionError(f"resource ends inside a field at offset {self.offset}")
        values = struct.unpack_from(layout, self.data, self.offset)
        self.offset += size
        return values

    def word(self):
        return self.unpack("<H")[0]

    def text(self):
        end = self.offset
        while self.data[end : end + 2] != b"\0\0":
            end += 2
            if end + 2 > len(self.data):
                raise AssertionError("unterminated string in resource")
        value = self.data[self.offset : end].decode("utf-16-le")
        self.offset = end + 2
        return value

    def name_or_ordinal(self):
        """A sz_Or_Ord field: None when empty, an int for an ordinal, else the string."""
        first = self.word()
        if first == 0x0000:
            return None
        if first == 0xFFFF:
            return self.word()
        self.offset -= 2
        return self.text()

    def align_dword(self):
        self.offset = (self.offset + 3) & ~3


def parse_dialog_template(data):
    """A DLGTEMPLATEEX and its DLGITEMTEMPLATEEX items."""
    reader = Reader(data)
    header = {}
    (
        header["version"],
        header["signature"],
        header["help_id"],
        header["ex_style"],
        header["style"],
        count,
        x,
        y,
        cx,
        cy,
    ) = reader.unpack("<HHIIIHhhhh")
    header["rect"] = (x, y, cx, cy)
    header["menu"] = reader.name_or_ordinal()
    header["window_class"] = reader.name_or_ordinal()
    header["caption"] = reader.text()
    if header["style"] & DS_SETFONT:
        header["point_size"], header["weight"], header["italic"], header["charset"] = reader.unpack(
            "<HHBB"
        )
        header["typeface"] = reader.text()
    controls = []
    for _ in range(count):
        reader.align_dword()
        control = {}
        (
            control["help_id"],
            control["ex_style"],
            control["style"],
            x,
            y,
            cx,
            cy,
            control["id"],
        ) = reader.unpack("<IIIhhhhI")
        control["rect"] = (x, y, cx, cy)
        control["window_class"] = reader.name_or_ordinal()
        control["text"] = reader.name_or_ordinal()
        extra = reader.word()
        control["creation_data"] = reader.data[reader.offset : reader.offset + extra]
        reader.offset += extra
        controls.append(control)
    return header, controls


def entry_key(entry):
    """A resource directory entry's id, or its name when it has one."""
    return entry.id if entry.id is not None else str(entry.name)


def resource_tree(pe):
    """{type id: {name id: {language id: bytes}}} of every resource in the file."""
    tree = {}
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        names = tree.setdefault(entry_key(type_entry), {})
        for name_entry in type_entry.directory.entries:
            languages = names.setdefault(entry_key(name_entry), {})
            for language_entry in name_entry.directory.entries:
                entry = language_entry.data.struct
                languages[language_entry.id] = pe.get_data(entry.OffsetToData, entry.Size)
    return tree


def only_resource(tree, type_id, name_id):
    languages = tree[type_id][name_id]
    if list(languages) != [LANG_CHINESE_SIMPLIFIED]:
        raise AssertionError(f"resource {type_id}/{name_id} has languages {list(languages)}")
    return languages[LANG_CHINESE_SIMPLIFIED]


def imports_of(pe):
    """{lower-case DLL name: [imported names, or ordinals]}."""
    return {
        entry.dll.decode().lower(): [
            symbol.name.decode() if symbol.name else symbol.ordinal for symbol in entry.imports
        ]
        for entry in pe.DIRECTORY_ENTRY_IMPORT
    }


def string_table(pe):
    """The COFF string table that follows the symbols: it holds the long section names."""
    header = pe.FILE_HEADER
    if header.PointerToSymbolTable == 0:
        return b""
    start = header.PointerToSymbolTable + header.NumberOfSymbols * COFF_SYMBOL_SIZE
    (size,) = struct.unpack_from("<I", pe.__data__, start)
    return bytes(pe.__data__[start : start + size])


def section_names(pe):
    """Each section's full name; a name of "/N" stands at offset N of the string table."""
    table = string_table(pe)
    names = []
    for section in pe.sections:
        name = section.Name.rstrip(b"\0").decode()
        if name.startswith("/"):
            offset = int(name[1:])
            name = table[offset : table.index(b"\0", offset)].decode()
        names.append(name)
    return names


def resource_directory_stamps(directory):
    yield directory.struct.TimeDateStamp
    for entry in directory.entries:
        if hasattr(entry, "directory"):
            yield from resource_directory_stamps(entry.directory)


class ResourceListTest(unittest.TestCase):
    def test_exactly_dialog_icon_group_icon_and_version_all_in_chinese_simplified(self):
        tree = resource_tree(load("Pelmora.exe"))
        self.assertEqual(sorted(tree), [RT_ICON, RT_DIALOG, RT_GROUP_ICON, RT_VERSION])
        self.assertEqual(list(tree[RT_DIALOG]), [IDD_DROP])
        self.assertEqual(list(tree[RT_GROUP_ICON]), [IDI_MAIN])
        self.assertEqual(list(tree[RT_VERSION]), [VS_VERSION_INFO])
        self.assertEqual(len(tree[RT_ICON]), 1)
        for type_id, names in tree.items():
            for name_id, languages in names.items():
                with self.subTest(type=type_id, name=name_id):
                    self.assertEqual(list(languages), [LANG_CHINESE_SIMPLIFIED])


class DialogTemplateTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        tree = resource_tree(load("Pelmora.exe"))
        cls.header, cls.controls = parse_dialog_template(only_resource(tree, RT_DIALOG, IDD_DROP))

    def test_header(self):
        for field, expected in DIALOG_HEADER.items():
            with self.subTest(field=field):
                self.assertEqual(self.header[field], expected)

    def test_controls(self):
        self.assertEqual(len(self.controls), len(CONTROLS))
        for number, (control, expected) in enumerate(zip(self.controls, CONTROLS), 1):
            for field, value in expected.items():
                with self.subTest(control=number, field=field):
                    self.assertEqual(control[field], value)

    def test_attribution_is_one_short_line(self):
        text = self.controls[1]["text"]
        self.assertIsInstance(text, str)
        self.assertTrue(text.strip())
        self.assertNotIn("\n", text)
        width = sum(8 if ord(character) > 0x2E7F else 4 for character in text)
        self.assertLessEqual(width, ATTRIBUTION_WIDTH_UNITS, text)


class IconTest(unittest.TestCase):
    def test_group_holds_one_16x16_24_bit_image(self):
        tree = resource_tree(load("Pelmora.exe"))
        reader = Reader(only_resource(tree, RT_GROUP_ICON, IDI_MAIN))
        self.assertEqual(reader.unpack("<HHH"), (0, 1, 1))
        width, height, colours, reserved, planes, bits, size, image_id = reader.unpack("<BBBBHHIH")
        self.assertEqual((width, height, colours, reserved, planes, bits), (16, 16, 0, 0, 1, 24))
        self.assertEqual(reader.offset, len(reader.data))

        image = only_resource(tree, RT_ICON, image_id)
        self.assertEqual(len(image), size)
        (
            header_size,
            bitmap_width,
            bitmap_height,
            bitmap_planes,
            bitmap_bits,
            compression,
        ) = struct.unpack_from("<IiiHHI", image)
        # The bitmap's height counts the colour rows and the transparency mask together.
        self.assertEqual(
            (header_size, bitmap_width, bitmap_height, bitmap_planes, bitmap_bits, compression),
            (40, 16, 32, 1, 24, 0),
        )
        colour_size = 16 * 16 * 3
        mask_size = 16 * 4
        self.assertEqual(size, header_size + colour_size + mask_size)
        colours_used = {
            image[offset : offset + 3]
            for offset in range(header_size, header_size + colour_size, 3)
        }
        self.assertGreater(len(colours_used), 2, "the icon is blank")


class VersionBlockTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = load("Pelmora.exe")

    def test_fixed_part(self):
        self.assertEqual(len(self.pe.VS_FIXEDFILEINFO), 1)
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        for field, expected in FIXED_VERSION.items():
            with self.subTest(field=field):
                self.assertEqual(getattr(fixed, field), expected)

    def file_info(self, key):
        self.assertEqual(len(self.pe.FileInfo), 1)
        blocks = [block for block in self.pe.FileInfo[0] if block.Key == key]
        self.assertEqual(len(blocks), 1, key)
        return blocks[0]

    def test_one_string_table_with_the_twelve_standard_keys(self):
        tables = self.file_info(b"StringFileInfo").StringTable
        self.assertEqual([table.LangID for table in tables], [b"080404b0"])
        strings = {key.decode(): value.decode("utf-8") for key, value in tables[0].entries.items()}
        self.assertEqual(sorted(strings), sorted(list(FIXED_STRINGS) + OPEN_STRINGS))
        for key, expected in FIXED_STRINGS.items():
            with self.subTest(key=key):
                self.assertEqual(strings[key], expected)
        for key in OPEN_STRINGS:
            with self.subTest(key=key):
                self.assertTrue(strings[key].strip())

    def test_translation(self):
        variables = self.file_info(b"VarFileInfo").Var
        self.assertEqual([var.entry for var in variables], [{b"Translation": "0x0804 0x04b0"}])


class PortableExecutableTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.exe = load("Pelmora.exe")
        cls.dll = load("LZMA.dll")

    def test_headers(self):
        for name, pe in (("Pelmora.exe", self.exe), ("LZMA.dll", self.dll)):
            with self.subTest(file=name):
                self.assertEqual(pe.FILE_HEADER.Machine, IMAGE_FILE_MACHINE_I386)
                self.assertEqual(pe.OPTIONAL_HEADER.Magic, pefile.OPTIONAL_HEADER_MAGIC_PE)
                flags = pe.OPTIONAL_HEADER.DllCharacteristics
                self.assertTrue(flags & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, "no ASLR")
                self.assertTrue(flags & IMAGE_DLLCHARACTERISTICS_NX_COMPAT, "no DEP")
                # ASLR can only move an image that keeps its relocations.
                self.assertFalse(pe.FILE_HEADER.Characteristics & IMAGE_FILE_RELOCS_STRIPPED)
                relocations = pe.OPTIONAL_HEADER.DATA_DIRECTORY[IMAGE_DIRECTORY_ENTRY_BASERELOC]
                self.assertGreater(relocations.Size, 0)
        self.assertEqual(self.exe.OPTIONAL_HEADER.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI)
        self.assertFalse(self.exe.FILE_HEADER.Characteristics & IMAGE_FILE_DLL)
        self.assertTrue(self.dll.FILE_HEADER.Characteristics & IMAGE_FILE_DLL)

    def test_program_imports_system_dlls_and_lzma_dll_only(self):
        imports = imports_of(self.exe)
        self.assertLessEqual(set(imports) - {"lzma.dll"}, SYSTEM_DLLS)
        self.assertEqual(imports["lzma.dll"], ["LzmaUncompress"])
        self.assertIn("DragQueryFileA", imports["shell32.dll"])
        self.assertIn("DragFinish", imports["shell32.dll"])
        # Looked up at run time, so that the program still starts where it does not exist.
        for dll_imports in imports.values():
            self.assertNotIn("ChangeWindowMessageFilter", dll_imports)

    def test_no_seh_flag_and_no_safe_seh_table(self):
        for name, pe in (("Pelmora.exe", self.exe), ("LZMA.dll", self.dll)):
            with self.subTest(file=name):
                flags = pe.OPTIONAL_HEADER.DllCharacteristics
                self.assertTrue(flags & IMAGE_DLLCHARACTERISTICS_NO_SEH)
                load_config = pe.OPTIONAL_HEADER.DATA_DIRECTORY[IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG]
                self.assertEqual(load_config.Size, 0)

    def test_imports_are_exactly_the_programs(self):
        for name, pe in (("Pelmora.exe", self.exe), ("LZMA.dll", self.dll)):
            with self.subTest(file=name):
                self.assertEqual(imports_of(pe), EXPECTED_IMPORTS[name])

    def test_lzma_dll_exports_lzma_uncompress_undecorated(self):
        self.assertLessEqual(set(imports_of(self.dll)), SYSTEM_DLLS)
        exports = [symbol.name.decode() for symbol in self.dll.DIRECTORY_ENTRY_EXPORT.symbols]
        self.assertEqual(exports, ["LzmaUncompress"])
        self.assertEqual(self.dll.DIRECTORY_ENTRY_EXPORT.name, b"LZMA.dll")


class ReleaseFactsTest(unittest.TestCase):
    """Two builds of one commit must give the same bytes, and users get no symbols."""

    @classmethod
    def setUpClass(cls):
        cls.files = {name: load(name) for name in ("Pelmora.exe", "LZMA.dll")}

    def test_every_time_stamp_is_zero(self):
        for name, pe in self.files.items():
            with self.subTest(file=name):
                self.assertEqual(pe.FILE_HEADER.TimeDateStamp, 0)
                for entry in pe.DIRECTORY_ENTRY_IMPORT:
                    self.assertEqual(entry.struct.TimeDateStamp, 0, entry.dll)
                if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
                    stamps = set(resource_directory_stamps(pe.DIRECTORY_ENTRY_RESOURCE))
                    self.assertEqual(stamps, {0})
                # A debug directory would carry a time stamp of its own.
                self.assertFalse(hasattr(pe, "DIRECTORY_ENTRY_DEBUG"))
        self.assertEqual(self.files["LZMA.dll"].DIRECTORY_ENTRY_EXPORT.struct.TimeDateStamp, 0)

    def test_no_symbols_and_no_debug_sections(self):
        for name, pe in self.files.items():
            with self.subTest(file=name):
                self.assertEqual(pe.FILE_HEADER.NumberOfSymbols, 0)
                names = section_names(pe)
                self.assertLessEqual(set(names), RUNTIME_SECTIONS | {DEBUG_LINK_SECTION}, names)
                # Past the last section there is only the string table of the long names.
                end = max(s.PointerToRawData + s.SizeOfRawData for s in pe.sections)
                self.assertEqual(len(pe.__data__), end + len(string_table(pe)))

    def test_no_file_names_the_build_folder(self):
        tree = os.path.dirname(os.path.abspath(BIN_DIR))
        # dlltool makes symbol names of its output path with every other character as "_".
        forms = [tree.encode(), re.sub(r"[^A-Za-z0-9]", "_", tree).encode()]
        for name in self.files:
            for path in (os.path.join(BIN_DIR, name), os.path.join(debug_dir(), name + ".debug")):
                with open(path, "rb") as binary:
                    data = binary.read()
                for form in forms:
                    with self.subTest(file=path, form=form):
                        self.assertNotIn(form, data)

    def test_debug_link_names_the_debug_file_beside_the_build(self):
        for name, pe in self.files.items():
            with self.subTest(file=name):
                names = section_names(pe)
                self.assertIn(DEBUG_LINK_SECTION, names)
                link = pe.sections[names.index(DEBUG_LINK_SECTION)].get_data()
                file_name = link[: link.index(b"\0")].decode()
                self.assertEqual(file_name, name + ".debug")
                # The name, padded to four bytes, then the CRC-32 of the whole debug file.
                crc_offset = (len(file_name) + 1 + 3) & ~3
                (crc,) = struct.unpack_from("<I", link, crc_offset)
                debug_path = os.path.join(debug_dir(), file_name)
                with open(debug_path, "rb") as debug_file:
                    debug = debug_file.read()
                self.assertEqual(zlib.crc32(debug), crc, f"{debug_path} is not this build's")
                self.assertEqual(pefile.PE(data=debug).FILE_HEADER.TimeDateStamp, 0)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    BIN_DIR = sys.argv.pop(1)
    unittest.main()
