// TarifasTeste: what the schedule-list and connection tests add to the trip fixture:
// base fares of the fixture's line per stretch and category, a bus of three category
// blocks, an operator whose profile holds the permissions a case needs, and a
// connection of the fixture's stops with its legs.
#pragma once

#include <string>
#include <vector>

#include <boost/json.hpp>

#include "support/HorariosTeste.h"
#include "platform/db/Query.h"

namespace horariostest {

// An unassigned answer, as the marshalling writes it.
inline bool NaoAtribuido(const boost::json::value& v) {
    return v.is_object() && v.as_object().contains("unassigned");
}

// The vehicle type the server takes for a category code (its own look-up, first row).
inline int TipoDaCategoria(platform::Connection& db, const std::string& categoria) {
    platform::Query q(&db);
    q.SetSQL("SELECT Id FROM TipoVeiculo WHERE CategoriaSAT = :Categoria LIMIT 1");
    q.ParamByName("Categoria").SetAsString(categoria);
    q.Open();
    return q.IsEmpty() ? 0 : q.Fields(0).AsInteger();
}

// A base fare of the fixture's line from stop `de` to stop `ate` (indexes of A..D).
inline void Tarifa(TDados& d, TViagemTeste& f, int de, int ate, const std::string& categoria, double tarifa,
                   double taxa = 0) {
    d.Inserir("VRK.TarifaTrecho", {{"Linha_Id", V(f.linha)},
                                   {"Embarque_Id", V(f.secc[de])},
                                   {"Desembarque_Id", V(f.secc[ate])},
                                   {"TipoVeiculo_Id", V(TipoDaCategoria(d.Db(), categoria))},
                                   {"DataInicial", V("2020-01-01")},
                                   {"Mensagem", V("OK")},
                                   {"TarifaCalc", Variant(tarifa)},
                                   {"Tarifa", Variant(tarifa)},
                                   {"TarifaReferencial", Variant(tarifa)},
                                   {"TaxaEmbarque", Variant(taxa)},
                                   {"TarifaAntesDoRecurso", Variant(tarifa)}});
}

// A twelve-seat layout of three blocks: 01 from seat 1, 05 from seat 5, 03 from seat 9.
inline int MapaTresCategorias(TDados& d) {
    const int mapa = d.Inserir("VRK.MapaPoltrona", {{"Descricao", V("Três categorias")}});
    for (int n = 1; n <= 12; ++n)
        d.Inserir("VRK.MapaPoltronaItem", {{"MapaPoltrona_Id", V(mapa)},
                                           {"Numero", V(n)},
                                           {"Linha", V((n - 1) / 4 + 1)},
                                           {"Coluna", V((n - 1) % 4 + 1)},
                                           {"Andar", V(1)}});
    const char* categorias[] = {"01", "05", "03"};
    for (int i = 0; i < 3; ++i)
        d.Inserir("VRK.MapaPoltronaTipoVeiculo", {{"MapaPoltrona_Id", V(mapa)},
                                                   {"TipoVeiculo_Id", V(TipoDaCategoria(d.Db(), categorias[i]))},
                                                   {"PoltronaInicial", V(1 + 4 * i)}});
    return mapa;
}

// A user of agency 1 whose profile holds these point-of-sale permissions.
inline int UsuarioComPerfil(TDados& d, const std::vector<std::string>& permissoes) {
    const int perfil = d.Inserir("VRK.Usuarios", {{"Nome", V("Perfil " + d.Codigo("P"))}, {"Tipo", V("P")}});
    const int usuario = d.Inserir("VRK.Usuarios", {{"Login", V(d.Codigo("U"))},
                                                   {"Nome", V("Operador de teste")},
                                                   {"Tipo", V("U")},
                                                   {"Seccionamento_Id", V(1)},
                                                   {"Perfil", V(perfil)}});
    for (const std::string& p : permissoes)
        d.Inserir("VRK.Permissoes",
                  {{"IdUser", V(perfil)}, {"Modulo", V("ZUVIVO")}, {"ObjName", V(p)}, {"Bloqueio", V(0)}});
    return usuario;
}

// A connection from the fixture's first stop to its last, without legs yet.
struct TConexaoTeste {
    TConexaoTeste(TDados& d, TViagemTeste& f) : dados(d), fixture(f) {
        id = d.Inserir("VRK.HorarioConexao", {{"Descricao", V("Conexão A x D")},
                                             {"Seccionamento_Id_Origem", V(f.secc[0])},
                                             {"Seccionamento_Id_Destino", V(f.secc[3])}});
    }
    int Perna(int horario, int viagem, int de, int ate, bool desconto) {
        return dados.Inserir("VRK.HorarioConexaoTrecho", {{"HorarioConexao_Id", V(id)},
                                                          {"Horario_Id", V(horario)},
                                                          {"Viagem_Id", V(viagem)},
                                                          {"Seccionamento_Id_Inicial", V(fixture.secc[de])},
                                                          {"Seccionamento_Id_Final", V(fixture.secc[ate])},
                                                          {"EmitirDescto", V(desconto ? 1 : 0)}});
    }
    TDados& dados;
    TViagemTeste& fixture;
    int id = 0;
};

}  // namespace horariostest
