// PrecificacaoTeste: the small world the pricing tests share, under ids from 52000 and
// inserted with INSERT IGNORE, never changed: stations P001-P006, vehicle type "01"
// (52001), a line P10 with a schedule at 08:30 that sells the elderly benefit, a 44-seat
// layout whose seats 1-4 are panoramic spaces and seat 5 a women's space, and trip 52001
// on it where seat 2 is a comfort space instead; trip 52002 has no layout. A test that
// writes uses rows of its own and removes them.
#pragma once

#include <string>
#include <vector>

#include "platform/db/Connection.h"

namespace precificacaotest {

inline std::vector<std::string> Mundo() {
    std::string poltronas;
    for (int n = 1; n <= 44; ++n) {
        if (n > 1) poltronas += ",";
        poltronas += "(" + std::to_string(52000 + n) + ", 52001, " + std::to_string(n) + ", " +
                     std::to_string((n - 1) / 4 + 1) + ", " + std::to_string((n - 1) % 4 + 1) + ", 1)";
    }
    return {
        "INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome) VALUES (52001, 'P001', 'Origem P'),"
        " (52002, 'P002', 'Destino P'), (52003, 'P003', 'Embarque P'), (52004, 'P004', 'Desembarque P'),"
        " (52005, 'P005', 'Agência P'), (52006, 'P006', 'Outra P')",
        "INSERT IGNORE INTO VRK.TipoVeiculo (Id, CategoriaSAT, Descricao_Empresa) VALUES (52001, '01', 'Convencional P')",
        "INSERT IGNORE INTO VRK.Linha (Id, Codigo) VALUES (52001, 'P10')",
        "INSERT IGNORE INTO VRK.Horario (Id, Linha_Id, HoraSaida, Sentido, TipoVeiculo_Id, MapaPoltrona_Id,"
        " VendaMelhorIdade) VALUES (52001, 52001, '08:30:00', 'Ida', 52001, 52001, 1)",
        "INSERT IGNORE INTO VRK.MapaPoltrona (Id, Descricao) VALUES (52001, 'Precificação 44 lugares')",
        "INSERT IGNORE INTO VRK.MapaPoltronaItem (Id, MapaPoltrona_Id, Numero, Linha, Coluna, Andar) VALUES " +
            poltronas,
        "INSERT IGNORE INTO VRK.MapaPoltronaTipoVeiculo (Id, MapaPoltrona_Id, TipoVeiculo_Id, PoltronaInicial)"
        " VALUES (52001, 52001, 52001, 1)",
        "INSERT IGNORE INTO VRK.Viagem (Id, Horario_Id, DataSaida, HoraSaida, TipoVeiculo_Id, MapaPoltrona_Id)"
        " VALUES (52001, 52001, '2030-07-10', '08:30:00', 52001, 52001),"
        " (52002, 52001, '2030-07-11', '08:30:00', 52001, NULL)",
        "INSERT IGNORE INTO VRK.PrecificacaoPoltronaEspaco (Id, MapaPoltrona_Id, Viagem_Id, Poltrona, Tipo) VALUES"
        " (52001, 52001, NULL, 1, 'Espaço panorâmico'), (52002, 52001, NULL, 2, 'Espaço panorâmico'),"
        " (52003, 52001, NULL, 3, 'Espaço panorâmico'), (52004, 52001, NULL, 4, 'Espaço panorâmico'),"
        " (52005, 52001, NULL, 5, 'Espaço mulher'), (52006, NULL, 52001, 2, 'Espaço confort')",
    };
}

inline void GarantirMundo(platform::Connection& db) {
    for (const std::string& s : Mundo()) db.ExecSQL(s);
}

}  // namespace precificacaotest
