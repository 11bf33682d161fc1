// FormatSettings: the process-wide number and date formats the platform's conversion
// routines read. The system sets them once at start (decimal comma, thousands dot,
// dd/MM/yyyy, hh:mm:ss, "R$ "): here it is one immutable value, so no request can
// change what another one sees. Routines that need another separator for one call take
// a modified copy.
#pragma once

#include <array>
#include <string>

namespace platform {

struct FormatSettings {
    char DecimalSeparator = ',';
    char ThousandSeparator = '.';
    char DateSeparator = '/';
    char TimeSeparator = ':';
    std::string ShortDateFormat = "dd/MM/yyyy";
    std::string LongDateFormat = "dddd, d' de 'mmmm' de 'yyyy";
    std::string ShortTimeFormat = "hh:mm:ss";
    std::string LongTimeFormat = "hh:mm:ss";
    std::string CurrencyString = "R$ ";
    int CurrencyFormat = 0;     // 0: "R$ 1,00" (the string before, as set)
    int NegCurrFormat = 2;      // "R$ -1,00"
    int CurrencyDecimals = 2;
    std::array<std::string, 12> ShortMonthNames{"jan", "fev", "mar", "abr", "mai", "jun",
                                                "jul", "ago", "set", "out", "nov", "dez"};
    std::array<std::string, 12> LongMonthNames{"janeiro", "fevereiro", "março", "abril",
                                               "maio", "junho", "julho", "agosto",
                                               "setembro", "outubro", "novembro", "dezembro"};
    std::array<std::string, 7> ShortDayNames{"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};
    std::array<std::string, 7> LongDayNames{"domingo", "segunda-feira", "terça-feira",
                                            "quarta-feira", "quinta-feira", "sexta-feira",
                                            "sábado"};

    // The one value every routine uses unless given another.
    static const FormatSettings& Default();
};

}  // namespace platform
