#!/usr/bin/env python3
"""Lists a zip archive as an independent reader sees it, one entry a line:
name|method|date time|central extra field (hex)|size. Fails when a CRC is bad."""
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1]) as archive:
    bad = archive.testzip()
    if bad is not None:
        sys.exit("bad CRC in " + bad)
    for info in archive.infolist():
        when = "%04d-%02d-%02d %02d:%02d:%02d" % info.date_time
        print("|".join([info.filename, str(info.compress_type), when, info.extra.hex(),
                        str(info.file_size)]))
