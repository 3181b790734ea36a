# SPDX-License-Identifier: Apache-2.0
"""The blocks of the extended report's class decoders against what lsusb -v
prints of the same descriptors: the video class (UVC 1.5 Tables 3-3 to 3-19
and the payload tables), Audio 3.0 (§4.5.2, §4.7.2, §4.8.1.2) with the Audio
2.0 processing units (Tables 4-20 to 4-23) and the other audio control and
streaming blocks that share lsusb's titles with them, the smart card
reader's class descriptor (CCID 1.1 Table 5.1-1), the IPP-over-USB device
info descriptor (IPP over USB 1.0 §4.3), the CDC functional descriptors that
lsusb decodes beyond the default report's five.

lsusb numbers its lists from 0 and pads the index ("dwFrameInterval( 0)")
where the report numbers audio and video lists from 1 ("dwFrameInterval(1)");
the helpers below pair them. Every map here is for extended reports only.
"""

import re

from usbcompare.lsusb_text import parse_number
from usbcompare.mapping import BlockMap, Field

HEADER = ("bLength", "bDescriptorType", "bDescriptorSubtype")


def _on(titles, fields):
    """The fields, for the blocks of these titles only."""
    titles = (titles,) if isinstance(titles, str) else tuple(titles)
    out = []
    for f in fields:
        inner = f.when

        def when(block, node, inner=inner, titles=titles):
            return block.title in titles and (inner is None or inner(block, node))

        f.when = when
        out.append(f)
    return out


def _same(*names):
    return [Field(n) for n in names]


def _listed(mine, theirs, mine_from, theirs_from, count=32, padded=False, **kw):
    """The elements of a list: mine "name(1)" against lsusb's "name( 0)"."""
    fields = []
    for k in range(count):
        index = f"{theirs_from + k:2d}" if padded else f"{theirs_from + k}"
        fields.append(
            Field(f"{mine}({mine_from + k})", f"{theirs}({index})", optional=True, label=f"{mine}(n)", **kw)
        )
    return fields


def _hex_text(f):
    """A value lsusb prints in hexadecimal without 0x ("000404BA")."""
    try:
        return int(f.value, 16)
    except ValueError:
        return None


def _detail_number(name):
    """The number of the detail line "name  value ..." below an lsusb field."""

    def value(f):
        for line in f.details:
            parts = line.split()
            if len(parts) >= 2 and parts[0] == name:
                return parse_number(parts[1])
        return None

    return value


def _megahertz(f):
    match = re.match(r"^([\d.]+)MHz$", f.value)
    return round(float(match.group(1)) * 1e6) if match else None


def _guid_lower(row):
    return row.value.lower() if isinstance(row.value, str) else None


def _lsusb_guid(f):
    return f.value.lower()


def _guid_bytes_in_order(f):
    """lsusb prints every GUID with its first three groups byte-swapped (the
    Microsoft layout); the MDLM and command set GUIDs are sent as 16 bytes
    in order, which the report writes in that order. Back to the bytes."""
    digits = f.value.strip("{}").replace("-", "")
    if len(digits) != 32:
        return None
    raw = bytes.fromhex(digits)
    swapped = raw[3::-1] + raw[5:3:-1] + raw[7:5:-1] + raw[8:]
    text = swapped.hex()
    return "{" + "-".join((text[:8], text[8:12], text[12:16], text[16:20], text[20:])) + "}"


# ---- Video class

_VC = (
    "VC Interface Header Descriptor",
    "VC Input Terminal Descriptor",
    "VC Camera Terminal Descriptor",
    "VC Output Terminal Descriptor",
    "VC Selector Unit Descriptor",
    "VC Processing Unit Descriptor",
    "VC Extension Unit Descriptor",
    "VC Encoding Unit Descriptor",
)
_VS_FRAMES = (
    "VS Uncompressed Frame Descriptor",
    "VS MJPEG Frame Descriptor",
    "VS Frame Based Frame Descriptor",
)
_VS_FORMATS = (
    "VS Uncompressed Format Descriptor",
    "VS MJPEG Format Descriptor",
    "VS Frame Based Format Descriptor",
)
_VS = (
    ("VS Input Header Descriptor", "VS Output Header Descriptor", "VS Still Image Frame Descriptor")
    + _VS_FORMATS
    + _VS_FRAMES
    + (
        "VS Stream Based Format Descriptor",
        "VS MPEG-2 TS Format Descriptor",
        "VS DV Format Descriptor",
        "VS Color Matching Descriptor",
    )
)

VIDEO_CONTROL = BlockMap(
    _VC,
    "VideoControl Interface Descriptor",
    extended=True,
    fields=[
        *_same(*HEADER),
        *_on("VC Interface Header Descriptor", [
            Field("bcdUVC"),
            Field("wTotalLength"),
            Field("dwClockFrequency", lsusb_value=_megahertz),
            Field("bInCollection"),
            *_listed("baInterfaceNr", "baInterfaceNr", 1, 0, padded=True),
        ]),
        *_on(("VC Input Terminal Descriptor", "VC Camera Terminal Descriptor", "VC Output Terminal Descriptor"),
             _same("bTerminalID", "wTerminalType", "bAssocTerminal", "iTerminal")),
        *_on("VC Output Terminal Descriptor", _same("bSourceID")),
        *_on("VC Camera Terminal Descriptor", _same(
            "wObjectiveFocalLengthMin", "wObjectiveFocalLengthMax", "wOcularFocalLength",
            "bControlSize", "bmControls")),
        *_on("VC Selector Unit Descriptor", [
            *_same("bUnitID", "bNrInPins", "iSelector"),
            *_listed("baSourceID", "baSource", 1, 0, padded=True),
        ]),
        *_on("VC Processing Unit Descriptor", _same(
            "bUnitID", "bSourceID", "wMaxMultiplier", "bControlSize", "bmControls", "iProcessing")),
        *_on("VC Processing Unit Descriptor", [Field("bmVideoStandards", optional=True)]),
        *_on("VC Extension Unit Descriptor", [
            *_same("bUnitID", "bNumControls", "bNrInPins", "bControlSize", "iExtension"),
            # lsusb lists the extension unit's control bitmap byte by byte.
            *[Field("bmControls", f"bmControls({k:2d})", report_value=lambda row, k=k: row.value >> (8 * k) & 0xFF,
                    optional=True, label="bmControls (byte n)") for k in range(8)],
            Field("guidExtensionCode", report_value=_guid_lower, lsusb_value=_lsusb_guid),
            *_listed("baSourceID", "baSourceID", 1, 0, padded=True),
        ]),
        *_on("VC Encoding Unit Descriptor", _same(
            "bUnitID", "bSourceID", "iEncoding", "bControlSize", "bmControls", "bmControlsRuntime")),
    ],
)

# lsusb prints no class-specific endpoint descriptor of a video control
# interface: the report's "VC Interrupt Endpoint Descriptor" has no
# counterpart to compare with.

VIDEO_STREAMING = BlockMap(
    _VS,
    "VideoStreaming Interface Descriptor",
    extended=True,
    fields=[
        *_same(*HEADER),
        *_on(("VS Input Header Descriptor", "VS Output Header Descriptor"), [
            *_same("bNumFormats", "wTotalLength", "bEndpointAddress", "bTerminalLink"),
            Field("bControlSize", optional=True),
            *_listed("bmaControls", "bmaControls", 1, 0, padded=True),
        ]),
        *_on("VS Input Header Descriptor", _same(
            "bmInfo", "bStillCaptureMethod", "bTriggerSupport", "bTriggerUsage")),
        *_on("VS Still Image Frame Descriptor", [
            *_same("bEndpointAddress", "bNumImageSizePatterns"),
            Field("bNumCompressionPattern", "bNumCompressionPatterns"),
            *_listed("wWidth", "wWidth", 1, 0, padded=True),
            *_listed("wHeight", "wHeight", 1, 0, padded=True),
            *_listed("bCompression", "bCompression", 1, 0, padded=True),
        ]),
        *_on(_VS_FORMATS, _same(
            "bFormatIndex", "bNumFrameDescriptors", "bDefaultFrameIndex", "bAspectRatioX",
            "bAspectRatioY", "bmInterlaceFlags", "bCopyProtect")),
        *_on(("VS Uncompressed Format Descriptor", "VS Frame Based Format Descriptor",
              "VS Stream Based Format Descriptor"), [
            Field("guidFormat", report_value=_guid_lower, lsusb_value=_lsusb_guid),
        ]),
        *_on(("VS Uncompressed Format Descriptor", "VS Frame Based Format Descriptor"),
             _same("bBitsPerPixel")),
        *_on("VS Frame Based Format Descriptor", _same("bVariableSize")),
        *_on("VS MJPEG Format Descriptor", [Field("bmFlags", "bFlags")]),
        *_on(("VS Stream Based Format Descriptor", "VS MPEG-2 TS Format Descriptor",
              "VS DV Format Descriptor"), _same("bFormatIndex")),
        *_on("VS Stream Based Format Descriptor", _same("dwPacketLength")),
        *_on(_VS_FRAMES, [
            *_same("bFrameIndex", "bmCapabilities", "wWidth", "wHeight", "dwMinBitRate",
                   "dwMaxBitRate", "dwDefaultFrameInterval", "bFrameIntervalType"),
            *[Field(n, optional=True) for n in ("dwMinFrameInterval", "dwMaxFrameInterval",
                                                "dwFrameIntervalStep")],
            *_listed("dwFrameInterval", "dwFrameInterval", 1, 0, padded=True),
        ]),
        *_on(("VS Uncompressed Frame Descriptor", "VS MJPEG Frame Descriptor"),
             _same("dwMaxVideoFrameBufferSize")),
        *_on("VS Frame Based Frame Descriptor", _same("dwBytesPerLine")),
        *_on("VS Color Matching Descriptor", _same(
            "bColorPrimaries", "bTransferCharacteristics", "bMatrixCoefficients")),
    ],
)

# ---- Audio class: every control and streaming block, since lsusb gives
# them one title; the blocks of the default report's 1.0 and 2.0 decoders
# are paired by their header rows.

_AC_DEFAULT = (
    "AC Interface Header Descriptor",
    "AC Input Terminal Descriptor",
    "AC Output Terminal Descriptor",
    "AC Mixer Unit Descriptor",
    "AC Selector Unit Descriptor",
    "AC Feature Unit Descriptor",
    "AC Effect Unit Descriptor (Undefined)",
    "AC Effect Unit Descriptor (Parametric Equalizer Section)",
    "AC Effect Unit Descriptor (Reverberation)",
    "AC Effect Unit Descriptor Modulation Delay",
    "AC Effect Unit Descriptor (Dynamic Range Compressor",
    "AC Up/Down-mix Processing Unit Descriptor",
    "AC Dolby Prologic Processing Unit Descriptor",
    "AC 3D-Stereo Extender Processing Unit Descriptor",
    "AC Reverberation Processing Unit Descriptor",
    "AC Chorus Processing Unit Descriptor",
    "AC Dynamic Range Compressor Processing Unit Descriptor",
    "AC Extension Unit Descriptor",
    "AC Clock Source Descriptor",
    "AC Clock Selector Descriptor",
    "AC Clock Multiplier Descriptor",
    "AC Sampling Rate Converter Unit Descriptor",
)
_AC20_PROCESSING = (
    "AC Up/Down-mix Processing Unit Descriptor",
    "AC Dolby Prologic Processing Unit Descriptor",
    "AC Stereo Extender Processing Unit Descriptor",
)
_AC30 = tuple(
    f"AC {kind} Descriptor (Audio 3.0)"
    for kind in (
        "Interface Header", "Input Terminal", "Output Terminal", "Mixer Unit", "Selector Unit",
        "Feature Unit", "Effect Unit", "Processing Unit", "Extension Unit", "Clock Source",
        "Clock Selector", "Clock Multiplier", "Sampling Rate Converter", "Power Domain",
    )
)


def _audio20(block, node):
    """An Audio 2.0 processing unit in full (under Audio 1.0 the same titles
    have the 1.0 layout)."""
    return block.row("bNrInPins") is not None


AUDIO_CONTROL = BlockMap(
    _AC_DEFAULT + ("AC Stereo Extender Processing Unit Descriptor",) + _AC30,
    "AudioControl Interface Descriptor",
    extended=True,
    fields=[
        *_same(*HEADER),
        *_on(_AC20_PROCESSING, [
            *[Field(n, when=_audio20) for n in ("bUnitID", "wProcessType", "bNrInPins", "bNrChannels",
                                               "bmChannelConfig", "iChannelNames", "bmControls",
                                               "iProcessing")],
            *_listed("baSourceID", "baSourceID", 1, 0, when=_audio20),
        ]),
        *_on(_AC20_PROCESSING[:2], [
            Field("bNrModes", when=_audio20),
            *_listed("daModes", "daModes", 1, 0, when=_audio20),
        ]),
        *_on("AC Interface Header Descriptor (Audio 3.0)", _same("bCategory", "wTotalLength", "bmControls")),
        *_on(("AC Input Terminal Descriptor (Audio 3.0)", "AC Output Terminal Descriptor (Audio 3.0)"),
             _same("bTerminalID", "wTerminalType", "bAssocTerminal", "bCSourceID", "bmControls",
                   "wExTerminalDescrID", "wConnectorsDescrID", "wTerminalDescrStr")),
        *_on("AC Input Terminal Descriptor (Audio 3.0)", _same("wClusterDescrID")),
        *_on("AC Output Terminal Descriptor (Audio 3.0)", _same("bSourceID")),
        *_on(("AC Mixer Unit Descriptor (Audio 3.0)", "AC Selector Unit Descriptor (Audio 3.0)",
              "AC Processing Unit Descriptor (Audio 3.0)", "AC Extension Unit Descriptor (Audio 3.0)"), [
            *_same("bUnitID", "bNrInPins"),
            *_listed("baSourceID", "baSourceID", 1, 0),
        ]),
        *_on("AC Mixer Unit Descriptor (Audio 3.0)", _same("wClusterDescrID", "bmControls", "wMixerDescrStr")),
        *_on("AC Selector Unit Descriptor (Audio 3.0)", _same("bmControls", "wSelectorDescrStr")),
        *_on("AC Feature Unit Descriptor (Audio 3.0)", [
            *_same("bUnitID", "bSourceID", "wFeatureDescrStr"),
            *_listed("bmaControls", "bmaControls", 0, 0),
        ]),
        *_on("AC Effect Unit Descriptor (Audio 3.0)", [
            *_same("bUnitID", "wEffectType", "bSourceID", "wEffectDescrStr"),
            *_listed("bmaControls", "bmaControls", 0, 0),
        ]),
        *_on("AC Processing Unit Descriptor (Audio 3.0)", [
            *_same("wProcessingType", "wProcessingDescrStr"),
            *[Field(n, optional=True) for n in ("bmControls", "bNrModes", "wClusterDescrID", "bmAlgorithms")],
        ]),
        *_on("AC Extension Unit Descriptor (Audio 3.0)",
             _same("wExtensionCode", "wExtensionDescrStr", "bmControls", "wClusterDescrID")),
        *_on(("AC Clock Source Descriptor (Audio 3.0)", "AC Clock Selector Descriptor (Audio 3.0)",
              "AC Clock Multiplier Descriptor (Audio 3.0)"), _same("bClockID", "bmControls")),
        *_on("AC Clock Source Descriptor (Audio 3.0)", _same("bmAttributes", "bReferenceTerminal", "wClockSourceStr")),
        *_on("AC Clock Selector Descriptor (Audio 3.0)", [
            *_same("bNrInPins", "wCSelectorDescrStr"),
            *_listed("baCSourceID", "baCSourceID", 1, 0),
        ]),
        *_on("AC Clock Multiplier Descriptor (Audio 3.0)", _same("bCSourceID", "wCMultiplierDescrStr")),
        *_on("AC Sampling Rate Converter Descriptor (Audio 3.0)",
             _same("bUnitID", "bSourceID", "bCSourceInID", "bCSourceOutID", "wSRCDescrStr")),
        *_on("AC Power Domain Descriptor (Audio 3.0)", [
            *_same("bPowerDomainID", "waRecoveryTime(1)", "waRecoveryTime(2)", "bNrEntities", "wPDomainDescrStr"),
            *_listed("baEntityID", "baEntityID", 1, 0),
        ]),
    ],
)

AUDIO_STREAMING = BlockMap(
    (
        "AS Interface Descriptor",
        "AS Format Type 1 Descriptor",
        "AS Format Type 2 Descriptor",
        "AS Format Type 3 Descriptor",
        "AS Interface Descriptor (Audio 3.0)",
        "AS Valid Frequency Range Descriptor (Audio 3.0)",
    ),
    "AudioStreaming Interface Descriptor",
    extended=True,
    fields=[
        *_same(*HEADER),
        *_on("AS Interface Descriptor (Audio 3.0)", _same(
            "bTerminalLink", "bmControls", "wClusterDescrID", "bmFormats", "bSubslotSize",
            "bBitResolution", "bmAuxProtocols", "bControlSize")),
        # lsusb shows the header rows of the valid frequency range only
        # (it reads subtype 2 as the format type of releases 1.0 and 2.0).
    ],
)

AUDIO_STREAMING_ENDPOINT = BlockMap(
    ("AS Isochronous Data Endpoint Descriptor", "AS Isochronous Audio Data Endpoint Descriptor (Audio 3.0)"),
    "AudioStreaming Endpoint Descriptor",
    extended=True,
    fields=[
        *_same(*HEADER),
        *_on("AS Isochronous Audio Data Endpoint Descriptor (Audio 3.0)",
             _same("bmControls", "bLockDelayUnits", "wLockDelay")),
    ],
)

# ---- Smart card reader

_APDU_ECHO = {"echo": 0xFF}


def _class_byte(f):
    return _APDU_ECHO.get(f.value, _hex_text(f))


def _lcd_layout(f):
    """lsusb's "16 cols 2 lines" as the field's value (lines, characters)."""
    match = re.match(r"^(\d+) cols (\d+) lines$", f"{f.value} {f.words}".strip())
    if match:
        return int(match.group(2)) << 8 | int(match.group(1))
    return 0 if f.value == "none" else parse_number(f.value)


CCID = BlockMap(
    "Smart Card Device Class Descriptor",
    "ChipCard Interface Descriptor",
    extended=True,
    fields=[
        Field("bLength"),
        Field("bDescriptorType"),
        Field("bcdCCID"),
        Field("bMaxSlotIndex", "nMaxSlotIndex"),
        Field("bVoltageSupport"),
        Field("dwProtocols"),
        Field("dwDefaultClock"),
        Field("dwMaximumClock", "dwMaxiumumClock"),
        Field("bNumClockSupported"),
        Field("dwDataRate"),
        Field("dwMaxDataRate"),
        Field("bNumDataRatesSupported", "bNumDataRatesSupp."),
        Field("dwMaxIFSD"),
        Field("dwSynchProtocols", "dwSyncProtocols", lsusb_value=_hex_text),
        Field("dwMechanical", lsusb_value=_hex_text),
        Field("dwFeatures", lsusb_value=_hex_text),
        Field("dwMaxCCIDMessageLength", "dwMaxCCIDMsgLen"),
        Field("bClassGetResponse", lsusb_value=_class_byte),
        Field("bClassEnvelope", lsusb_value=_class_byte),
        Field("wLcdLayout", "wlcdLayout", lsusb_value=_lcd_layout),
        Field("bPINSupport"),
        Field("bMaxCCIDBusySlots"),
    ],
)

IPP = BlockMap(
    "IPP-over-USB Device Info Descriptor",
    "IPP Printer Descriptor",
    extended=True,
    fields=[
        Field("bLength"),
        Field("bDescriptorType"),
        Field("bcdReleaseNumber"),
        Field("bNumDescriptors", "bcdNumDescriptors"),
        # The basic capabilities, which lsusb prints as lines below its
        # count (it shows no other capability's fields).
        *[Field(mine, "bcdNumDescriptors", lsusb_value=_detail_number(theirs), optional=True, label=mine)
          for mine, theirs in (("bmCapabilities", "wBasicCapabilities"),
                               ("iIPPVersionsSupported", "iIPPVersionsSupported"),
                               ("iIPPPrinterUUID", "iIPPPrinterUUID"))],
    ],
)

# ---- CDC functional descriptors that lsusb decodes too


def _cdc(report, lsusb, *fields):
    return BlockMap(report, lsusb, extended=True, fields=list(fields))


CDC = [
    _cdc("CDC Wireless Handset Control Model Functional Descriptor", "CDC WHCM", Field("bcdVersion")),
    _cdc("CDC Telephone Operational Modes Functional Descriptor", "CDC Telephone operations",
         Field("bmCapabilities")),
    _cdc("CDC Country Selection Functional Descriptor", "Country Selection",
         Field("iCountryCodeRelDate"),
         *[Field(f"wCountryCode({k})", "wCountryCode", occurrence=k, optional=True, label="wCountryCode(n)")
           for k in range(8)]),
    _cdc("CDC Network Channel Terminal Functional Descriptor", "Network Channel Terminal",
         *_same("bEntityId", "iName", "bChannelIndex", "bPhysicalInterface")),
    _cdc("CDC Mobile Direct Line Model Functional Descriptor", "CDC MDLM",
         Field("bcdVersion", "bcdCDC"),
         Field("bGUID", report_value=_guid_lower, lsusb_value=_guid_bytes_in_order)),
    _cdc("CDC MDLM Detail Functional Descriptor", "CDC MDLM detail", Field("bGuidDescriptorType")),
    _cdc("CDC Device Management Functional Descriptor", "CDC Device Management",
         *_same("bcdVersion", "wMaxCommand")),
    _cdc("CDC OBEX Functional Descriptor", "CDC OBEX", Field("bcdVersion")),
    _cdc("CDC Command Set Functional Descriptor", "CDC Command Set",
         *_same("bcdVersion", "iCommandSet"),
         Field("bGUID", report_value=_guid_lower, lsusb_value=_guid_bytes_in_order)),
    _cdc("CDC NCM Functional Descriptor", "CDC NCM", *_same("bcdNcmVersion", "bmNetworkCapabilities")),
    _cdc("CDC MBIM Functional Descriptor", "CDC MBIM",
         *_same("bcdMBIMVersion", "wMaxControlMessage", "bNumberFilters", "bMaxFilterSize",
                "wMaxSegmentSize", "bmNetworkCapabilities")),
    _cdc("CDC MBIM Extended Functional Descriptor", "CDC MBIM Extended",
         *_same("bcdMBIMExtendedVersion", "bMaxOutstandingCommandMessages", "wMTU")),
]

# ---- Standard descriptors: lsusb shows none of those the extended report
# adds (an OTG descriptor before the first interface not at all, the others
# as "** UNRECOGNIZED" bytes), so there is nothing to map.

GROUPS = []

MAPS = [
    VIDEO_CONTROL,
    VIDEO_STREAMING,
    AUDIO_CONTROL,
    AUDIO_STREAMING,
    AUDIO_STREAMING_ENDPOINT,
    CCID,
    IPP,
    *CDC,
]
