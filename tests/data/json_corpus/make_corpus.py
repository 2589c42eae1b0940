#!/usr/bin/env python3
"""Writes the JSON parser test corpus next to this script.

File names start with y_ (valid JSON, must parse), n_ (invalid, must be
refused) or i_ (implementation-defined: a parser may take or refuse it; it must
not crash). The ad layer's tests deliver every file as the text of each host
notice. Run it again after editing the tables below.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

valid = {
    "object_empty": b"{}",
    "object_notice": b'{"type":"140","param":"1","msg":"ok"}',
    "object_notice_spaces": b' \t\r\n{ "type" : "60" , "param" : "3" }\n ',
    "object_nested": b'{"type":"120","param":"4","msg":"x","extra":{"a":[1,2,{"b":null}]}}',
    "object_wrong_types": b'{"type":140,"param":1,"msg":false}',
    "object_null_members": b'{"type":null,"param":null,"msg":null}',
    "object_unicode_escapes": b'{"type":"\\u0031\\u0034\\u0030","param":"\\u0031","msg":"\\u5e7f\\u544a"}',
    "object_utf8_text": '{"type":"140","param":"1","msg":"广告加载失败 🎮"}'.encode("utf-8"),
    "object_escapes": b'{"msg":"\\"\\\\\\/\\b\\f\\n\\r\\t"}',
    "object_surrogate_pair": b'{"msg":"\\ud83d\\ude00"}',
    "object_long_string": b'{"type":"140","param":"1","msg":"' + b"a" * 20000 + b'"}',
    "object_many_members": b"{" + b",".join(b'"k%d":%d' % (i, i) for i in range(5000)) + b"}",
    "object_deep_ok": b'{"a":' * 50 + b"1" + b"}" * 50,
    "array_empty": b"[]",
    "array_notice_like": b'["type","140","param","1"]',
    "array_deep_ok": b"[" * 100 + b"]" * 100,
    "string": b'"{\\"type\\":\\"140\\"}"',
    "number_int": b"1",
    "number_negative_zero": b"-0",
    "number_exp": b"1.5e3",
    "true": b"true",
    "false": b"false",
    "null": b"null",
}

invalid = {
    "empty": b"",
    "only_spaces": b"   \n\t",
    "trailing_comma_object": b'{"type":"140",}',
    "trailing_comma_array": b"[1,2,]",
    "unquoted_key": b'{type:"140"}',
    "single_quotes": b"{'type':'140'}",
    "missing_colon": b'{"type" "140"}',
    "missing_value": b'{"type":}',
    "unclosed_object": b'{"type":"140","param":"1"',
    "unclosed_array": b"[1,2",
    "unclosed_string": b'{"type":"14',
    "extra_close": b'{"type":"140"}}',
    "two_documents": b'{"type":"140"}{"type":"60"}',
    "comment_line": b'{"type":"140"} // done',
    "comment_block": b'/* x */ {"type":"140"}',
    "leading_zero": b'{"n":0123}',
    "plus_number": b'{"n":+1}',
    "hex_number": b'{"n":0x10}',
    "nan": b'{"n":NaN}',
    "infinity": b'{"n":Infinity}',
    "bad_escape": b'{"msg":"\\x41"}',
    "short_unicode_escape": b'{"msg":"\\u12"}',
    "control_char_in_string": b'{"msg":"a\x01b"}',
    "raw_newline_in_string": b'{"msg":"a\nb"}',
    "nul_in_string": b'{"type":"14\x000"}',
    "bare_word": b"notice",
    "capital_true": b"True",
    "invalid_utf8_lone_continuation": b'{"msg":"\x80"}',
    "invalid_utf8_truncated": b'{"msg":"\xe5\xb9"}',
    "invalid_utf8_overlong": b'{"msg":"\xc0\xaf"}',
    "invalid_utf8_ff": b'{"msg":"\xff\xfe"}',
    "invalid_utf8_surrogate_encoded": b'{"msg":"\xed\xa0\x80"}',
    "invalid_utf8_in_key": b'{"\xc3":"140"}',
    "deep_arrays_20000": b"[" * 20000,
    "deep_objects_20000": b'{"a":' * 20000,
}

implementation_defined = {
    "bom_object": b'\xef\xbb\xbf{"type":"140","param":"1"}',
    "duplicate_keys": b'{"type":"60","type":"140","param":"1"}',
    "huge_number": b'{"n":1e400}',
    "huge_integer": b'{"n":123456789012345678901234567890}',
    "tiny_number": b'{"n":1e-400}',
    "lone_high_surrogate": b'{"msg":"\\ud800"}',
    "lone_low_surrogate": b'{"msg":"\\udc00"}',
    "reversed_surrogates": b'{"msg":"\\udc00\\ud800"}',
    "escaped_nul": b'{"type":"140\\u0000","param":"1"}',
    "utf16le_bom": '{"type":"140"}'.encode("utf-16-le").join([b"\xff\xfe", b""]),
    "deep_closed_arrays_5000": b"[" * 5000 + b"]" * 5000,
    "deep_mixed_5000": b'[{"a":' * 2500 + b"1" + b"}]" * 2500,
    # Text after a NUL: C-string readers stop there.
    "nul_in_text": b'{"type":"140"}\x00',
    "deep_arrays_250": b"[" * 250 + b"]" * 250,
    "deep_objects_250": b'{"a":' * 250 + b"1" + b"}" * 250,
    "noncharacter": '{"msg":"\ufdd0\uffff"}'.encode("utf-8", "surrogatepass"),
}


def main():
    for old in os.listdir(HERE):
        if old.endswith(".json"):
            os.remove(os.path.join(HERE, old))
    for prefix, table in (("y_", valid), ("n_", invalid), ("i_", implementation_defined)):
        for name, data in table.items():
            with open(os.path.join(HERE, prefix + name + ".json"), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
