// The RMD number on its own: no database, no session; one row per rule of the number
// (blank SI, date code, the three ticket-type layouts, digits reduced mod 10, the sum cut
// to its first six digits).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/uSMPrincipal.h"
#include "platform/core/DateTime.h"

namespace {

TEST(GerarNumRmd, SumsPrefixDateAndAgenciesIntoSixDigits) {
    struct Caso {
        platform::TDateTime venda;
        const char *tipoBilh, *tipLin, *classe, *tipoSI, *codOAg, *codAgExt;
        const char* esperado;
    };
    const platform::TDateTime semData(0);
    const std::vector<Caso> casos = {
        // Blank SI counts as "00": prefix 310, date 05034, 310 + 5034 + 120 + 0.
        {platform::EncodeDateTime(2024, 3, 5, 14, 30, 0), "02", "3", "1", "", "120", "0", "005464"},
        {platform::EncodeDate(2024, 3, 5), "02", "3", "1", "  ", "120", "0", "005464"},
        // Type "04" is all zeros whatever comes with it.
        {platform::EncodeDate(2024, 3, 5), "04", "3", "1", "07", "999", "12", "000000"},
        // No sale date: date code 00000; prefix 01 2 3 4.
        {semData, "01", "2", "3", "4", "10", "5", "001249"},
        // Class "03" leaves the class digit out: 01 2 5, date 31129.
        {platform::EncodeDate(2029, 12, 31), "01", "2", "03", "05", "0", "0", "031254"},
        // Type "03" is written as "01": 01 2 1 0, date 01010.
        {platform::EncodeDate(2030, 1, 1), "03", "2", "1", "00", "0", "0", "002220"},
        // Class and SI reduced to their last digit; non-numeric texts count as 0.
        {semData, "01", "4", "12", "17", "xyz", "99", "001526"},
        {semData, "01", "4", "AB", "17", "", "99", "001506"},
        // A sum of seven digits keeps its first six.
        {platform::EncodeDate(2029, 12, 28), "01", "9", "9", "9", "999999", "0", "103012"},
    };
    TSMPrincipal m;
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.tipoBilh) + "/" + c.tipLin + "/" + c.classe + "/" + c.tipoSI + "/" +
                     c.codOAg + "/" + c.codAgExt);
        EXPECT_EQ(m.GerarNumRmd(c.venda, c.tipoBilh, c.tipLin, c.classe, c.tipoSI, c.codOAg, c.codAgExt),
                  c.esperado);
    }
}

}  // namespace
