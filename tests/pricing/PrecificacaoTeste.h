// PrecificacaoTeste: the small world the pricing tests share, under ids from 52000 and
// inserted with INSERT IGNORE, never changed: stations P001-P006, vehicle type "01"
// (52001), a line P10 with a schedule at 08:30 that sells the elderly benefit, a 44-seat
// layout whose seats 1-4 are panoramic spaces and seat 5 a women's space, and trip 52001
// on it where seat 2 is a comfort space instead; trip 52002 has no layout. Fares of line P10
// in category "06", own pricing rules (P001-P002, P002-P004), an outside-service rule
// (P001-P003), the line's discount rules, promotional actions and an elderly date rule.
// A test that writes uses rows of its own and removes them.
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
        // Vehicle category "06" (the conventional price of the outside service); the fares
        // use the type the base-fare component finds for the code.
        "INSERT IGNORE INTO VRK.TipoVeiculo (Id, CategoriaSAT, Descricao_Empresa) VALUES (52006, '06', 'Seis P')",
        "INSERT IGNORE INTO VRK.TarifaTrecho (Id, Linha_Id, Embarque_Id, Desembarque_Id, TipoVeiculo_Id, DataInicial,"
        " Mensagem, TarifaCalc, Tarifa, TarifaReferencial, TaxaEmbarque, KmTotal, KmRecurso, TarifaAntesDoRecurso)"
        " SELECT t.Id, 52001, t.Emb, t.Des, (SELECT MIN(Id) FROM VRK.TipoVeiculo WHERE CategoriaSAT = '06'),"
        " '2020-01-01', 'OK', t.Valor, t.Valor, t.Valor, t.Taxa, 100, t.KmRecurso, t.Valor FROM ("
        " SELECT 52001 AS Id, 52001 AS Emb, 52002 AS Des, 100.00 AS Valor, 5.00 AS Taxa, 0 AS KmRecurso"
        " UNION ALL SELECT 52002, 52001, 52003, 100.00, 5.00, 0 UNION ALL SELECT 52003, 52001, 52004, 100.00, 5.00, 0"
        " UNION ALL SELECT 52004, 52003, 52004, 101.25, 0, 0 UNION ALL SELECT 52005, 52002, 52003, 100.00, 5.00, 20"
        " UNION ALL SELECT 52006, 52002, 52004, 100.00, 0, 0) t",
        // Own rules: P001-P002 priced by occupancy (base 30, "Ótimo" 45.25) and space, with
        // seat percentages; P002-P004 at a plain 100.
        "INSERT IGNORE INTO VRK.PrecificacaoRegra (Id, Origem_Id, Destino_Id, PrecificacaoPorPoltrona, Preco,"
        " PrecoApOtimo, PrecoApNenhum, PrecoEspacoPanoramico, PrecoEspacoConfort, PrecoEspacoEconomico,"
        " PrecoEspacoMulher, PrecoEspacoNenhum, MemoriaCalculo) VALUES"
        " (52001, 52001, 52002, 1, 0, 45.25, 30.00, 8.00, 6.00, 5.00, 7.00, 10.00, 'regra P'),"
        " (52002, 52002, 52004, 0, 100.00, 0, 0, 0, 0, 0, 0, 0, NULL)",
        "INSERT IGNORE INTO VRK.PrecificacaoPoltrona (Id, Precificacao_Id, Poltrona, Percentagem) VALUES"
        " (52001, 52001, 12, -10), (52002, 52001, 13, 20)",
        // The outside service prices P001-P003.
        "INSERT IGNORE INTO VRK.PrecificacaoZozididoz (Id, Origem_Id, Destino_Id) VALUES (52001, 52001, 52003)",
        // Discount rules of line P10: 10 % progressive; seats 3 and 7 at 10 % and 20 %.
        "INSERT IGNORE INTO VRK.DescontoRegra (Id, Tipo, Descricao, Percentagem, TipoTarifa, Progressivo, Linha_Codigo)"
        " VALUES (52001, 'Efetivo', 'Efetivo P', 10, 'Cheia', 1, 'P10')",
        "INSERT IGNORE INTO VRK.DescontoPoltrona (Id, Linha_Codigo, Poltrona, Percentagem) VALUES"
        " (52001, 'P10', 3, 10), (52002, 'P10', 7, 20)",
        // Promotional actions: 15.00 off with the boarding tax waived; an unconfirmed one.
        "INSERT IGNORE INTO VRK.TipoBilhete (Codigo, Descricao) VALUES ('P5', 'Promoção P')",
        "INSERT IGNORE INTO VRK.VendaBilhete (Id, TipoBilhete_Codigo, Confirmado, PermitirDescontoFaixaEtaria,"
        " PermitirAplicarDesconto, DescontoTipo, DescontoValor, IncluirTaxaEmbarque, BilheteMensagem) VALUES"
        " (52001, 'P5', 1, 0, 1, 1, 15.00, 1, 'Promoção P'), (52002, 'P5', 0, 0, 1, 1, 15.00, 1, 'Não confirmada')",
        // The elderly benefit is sold on 03/03/2031 (the 08:30 schedule sells it).
        "INSERT IGNORE INTO VRK.Vigencia (Id, DataInicial, DataFinal) VALUES (52001, '2031-03-03', '2031-03-03')",
        "INSERT IGNORE INTO VRK.RegrasPorData (Id, Descricao, Tipo, TipoBloqueio) VALUES (52001, 'Melhor idade P', 6, 3)",
        "INSERT IGNORE INTO VRK.RegrasPorDataVigencia (Id, RegrasPorData_Id, Vigencia_Id) VALUES (52001, 52001, 52001)",
    };
}

inline void GarantirMundo(platform::Connection& db) {
    for (const std::string& s : Mundo()) db.ExecSQL(s);
}

}  // namespace precificacaotest
