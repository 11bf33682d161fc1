// KaConfig: `TKaConfig`, the base library's typed store of named settings. It turns
// strings, integers, floats, decimals, dates, times and booleans into text and back over
// two virtual text operations (`ReadText`, `WriteText`); by itself it only hands those to
// the `OnRead`/`OnWrite` events, and a descendant (the local configuration file) gives
// them a real store. Floats are stored with a point as decimal separator and dates with
// "/" and ":"; the conversions use a modified copy of the process formats, so nothing
// shared changes during a call and other threads may convert at the same time.
#pragma once

#include <functional>
#include <string>

#include "platform/core/DateTime.h"

class TKaConfig {
public:
    // Value starts as the default; a handler may replace it.
    using TKaConfigReadEvent = std::function<void(const TKaConfig& sender, const std::string& name,
                                                  const std::string& def, std::string& value)>;
    using TKaConfigWriteEvent =
        std::function<void(TKaConfig& sender, const std::string& name, const std::string& value)>;

    TKaConfig() = default;
    TKaConfig(const TKaConfig&) = delete;
    TKaConfig& operator=(const TKaConfig&) = delete;
    virtual ~TKaConfig() = default;

    TKaConfigReadEvent OnRead;
    TKaConfigWriteEvent OnWrite;

    // The two operations every typed accessor goes through.
    virtual std::string ReadText(const std::string& name, const std::string& def) const;
    virtual void WriteText(const std::string& name, const std::string& value);

    std::string ReadString(const std::string& name, const std::string& def = "") const;
    void WriteString(const std::string& name, const std::string& value);

    // A text that is not an integer gives the default. Range overloads: a value outside
    // [min, max] gives the default when the default lies inside, else the minimum.
    int ReadInteger(const std::string& name, int def = 0) const;
    int ReadInteger(const std::string& name, int def, int min, int max) const;
    void WriteInteger(const std::string& name, int value);

    double ReadFloat(const std::string& name, double def = 0) const;
    double ReadFloat(const std::string& name, double def, double min, double max) const;
    void WriteFloat(const std::string& name, double value);

    // The default (and the bounds) are cut to the decimals toward zero; the value read
    // is returned as stored. WriteDec stores the value cut to the decimals.
    double ReadDec(const std::string& name, double def, int decimals) const;
    double ReadDec(const std::string& name, double def, double min, double max,
                   int decimals) const;
    void WriteDec(const std::string& name, double value, int decimals);

    platform::TDateTime ReadDateTime(const std::string& name,
                                     platform::TDateTime def = platform::TDateTime()) const;
    platform::TDateTime ReadDateTime(const std::string& name, platform::TDateTime def,
                                     platform::TDateTime min, platform::TDateTime max) const;
    void WriteDateTime(const std::string& name, platform::TDateTime value);

    // The day part of the stored date-time (time cut off), and its time part.
    platform::TDateTime ReadDate(const std::string& name,
                                 platform::TDateTime def = platform::TDateTime()) const;
    platform::TDateTime ReadDate(const std::string& name, platform::TDateTime def,
                                 platform::TDateTime min, platform::TDateTime max) const;
    void WriteDate(const std::string& name, platform::TDateTime value);
    platform::TDateTime ReadTime(const std::string& name,
                                 platform::TDateTime def = platform::TDateTime()) const;
    platform::TDateTime ReadTime(const std::string& name, platform::TDateTime def,
                                 platform::TDateTime min, platform::TDateTime max) const;
    void WriteTime(const std::string& name, platform::TDateTime value);

    // Stored as 0 or 1; true when the integer's lowest eight bits are not all zero.
    bool ReadBool(const std::string& name, bool def = false) const;
    void WriteBool(const std::string& name, bool value);
};
