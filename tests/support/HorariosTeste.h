// HorariosTeste: what the schedule tests and the benchmarks on their fixtures share. TDados
// writes rows with bound values and removes them when the test ends; codes it hands out are
// unique to the test process.
// TViagemTeste builds the fixture most tests start from: four stops A, B, C, D of a line
// of its own, a sixteen-seat layout on two floors with two vehicle-type blocks (seats 1
// and 13), a schedule leaving at 08:00 that runs every day, and its trip on kDataSaida
// with the four stops in travelling order. Tests add the tickets, beds, special seats,
// quotas and states their case needs.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace horariostest {

using platform::Variant;

// A departure far enough ahead that its reservations are alive.
inline const char* const kDataSaida = "2030-01-15";
inline platform::TDateTime DataSaida() { return platform::EncodeDate(2030, 1, 15); }

class TDados {
public:
    explicit TDados(platform::Connection& db) : db_(db) {
        std::random_device rd;
        const char* alfabeto = "ABCDEFGHJKLMNPQRSTUVWXYZ";
        base_ = std::string("Z") + alfabeto[rd() % 24] + alfabeto[rd() % 24] +
                std::to_string(::getpid() % 100000);
    }
    ~TDados() {
        for (auto it = linhas_.rbegin(); it != linhas_.rend(); ++it) {
            try {
                platform::Query q(&db_);
                q.SetSQL("DELETE FROM " + it->first + " WHERE Id = :Id");
                q.ParamByName("Id").SetAsLargeInt(it->second);
                q.ExecSQL();
            } catch (...) {
            }
        }
    }
    TDados(const TDados&) = delete;
    TDados& operator=(const TDados&) = delete;

    // A code no other test process uses: the process's base and a suffix (9 characters
    // at most for a one-letter suffix).
    std::string Codigo(const std::string& sufixo) const { return base_ + sufixo; }

    // INSERT of the columns given, bound; the row is deleted at the end. Gives its id.
    int32_t Inserir(const std::string& tabela,
                    std::initializer_list<std::pair<const char*, Variant>> colunas) {
        std::string nomes, valores;
        for (const auto& [c, v] : colunas) {
            nomes += std::string(nomes.empty() ? "" : ", ") + c;
            valores += std::string(valores.empty() ? ":" : ", :") + c;
        }
        platform::Query q(&db_);
        q.SetSQL("INSERT INTO " + tabela + " (" + nomes + ") VALUES (" + valores + ")");
        for (const auto& [c, v] : colunas) q.ParamByName(c).SetValue(v);
        q.ExecSQL();
        const int32_t id = int32_t(db_.LastInsertId());
        linhas_.emplace_back(tabela, id);
        return id;
    }

    platform::Connection& Db() { return db_; }

private:
    platform::Connection& db_;
    std::string base_;
    std::vector<std::pair<std::string, int64_t>> linhas_;
};

inline Variant V(const char* s) { return Variant(std::string(s)); }
inline Variant V(const std::string& s) { return Variant(s); }
inline Variant V(int64_t n) { return Variant(n); }
inline Variant V(int n) { return Variant(int64_t(n)); }
inline Variant Nulo() { return Variant::Null(); }

struct TViagemTeste {
    explicit TViagemTeste(TDados& d) : dados(d) {
        const char* nomes[] = {"A", "B", "C", "D"};
        for (int i = 0; i < 4; ++i) {
            codigo[i] = d.Codigo(nomes[i]);
            secc[i] = d.Inserir("VRK.Seccionamento",
                                {{"Codigo", V(codigo[i])}, {"Nome", V(std::string("Parada ") + nomes[i])}});
        }
        pessoa = d.Inserir("VRK.Pessoa", {{"Nome", V("Empresa " + d.Codigo("E"))}});
        // Company codes are five characters in the legacy ticket table.
        empresa = std::to_string(10000 + (std::random_device{}() % 90000));
        d.Inserir("VRK.PessoaEmpresa",
                  {{"Codigo", V(empresa)}, {"Nome", V("Empresa de teste")}, {"Pessoa_Id", V(pessoa)}});
        poder = d.Inserir("VRK.PoderConcedente", {{"Descricao", V("Regulador de teste")}, {"UF_Id", Nulo()}});
        linhaCodigo = d.Codigo("L");
        linha = d.Inserir("VRK.Linha", {{"Codigo", V(linhaCodigo)},
                                        {"Pessoa_Id", V(pessoa)},
                                        {"SeccionamentoOrigem_Id", V(secc[0])},
                                        {"SeccionamentoDestino_Id", V(secc[3])},
                                        {"PoderConcedente_Id", V(poder)}});
        const int rota = linha;  // a route number of the line's own
        itinerario = d.Inserir("VRK.ItinerarioLinhaRota", {{"Linha_Id", V(linha)}, {"Rota_Id", V(rota)}});
        const int km[] = {0, 100, 200, 300};
        for (int i = 0; i < 4; ++i) {
            complemento[i] =
                d.Inserir("VRK.ComplementoRota", {{"Rota_Id", V(rota)}, {"Seccionamento_Id", V(secc[i])}});
            d.Inserir("VRK.LinhaKmTempo", {{"ItinerarioLinhaRota_Id", V(itinerario)},
                                           {"ComplementoRota_Id", V(complemento[i])},
                                           {"Sentido", V("1")},
                                           {"KmPercurso", V(km[i])}});
            d.Inserir("VRK.LinhaKmTempo", {{"ItinerarioLinhaRota_Id", V(itinerario)},
                                           {"ComplementoRota_Id", V(complemento[i])},
                                           {"Sentido", V("2")},
                                           {"KmPercurso", V(300 - km[i])}});
        }
        tipoConv = d.Inserir("VRK.TipoVeiculo", {{"CategoriaSAT", V("01")},
                                                 {"Descricao_Empresa", V("Convencional teste")},
                                                 {"Descricao_Reduzida", V("CONV")}});
        tipoExec = d.Inserir("VRK.TipoVeiculo", {{"CategoriaSAT", V("05")},
                                                 {"Descricao_Empresa", V("Executivo teste")},
                                                 {"Descricao_Reduzida", V("EXEC")}});
        mapa = d.Inserir("VRK.MapaPoltrona", {{"Descricao", V("Mapa de teste")}});
        for (int n = 1; n <= 16; ++n)
            d.Inserir("VRK.MapaPoltronaItem", {{"MapaPoltrona_Id", V(mapa)},
                                               {"Numero", V(n)},
                                               {"Linha", V((n - 1) / 4 + 1)},
                                               {"Coluna", V((n - 1) % 4 + 1)},
                                               {"Andar", V(n <= 12 ? 1 : 2)}});
        d.Inserir("VRK.MapaPoltronaTipoVeiculo",
                  {{"MapaPoltrona_Id", V(mapa)}, {"TipoVeiculo_Id", V(tipoConv)}, {"PoltronaInicial", V(1)}});
        d.Inserir(
            "VRK.MapaPoltronaTipoVeiculo",
            {{"MapaPoltrona_Id", V(mapa)}, {"TipoVeiculo_Id", V(tipoExec)}, {"PoltronaInicial", V(13)}});
        vigencia = d.Inserir("VRK.Vigencia", {{"DataInicial", V("2020-01-01")}});
        horario = NovoHorario("Ida", "08:00:00");
        viagem = NovaViagem(horario, "08:00:00", mapa);
    }

    // A schedule of the line in a direction, leaving at a time, running every day, with
    // the four stops in force.
    int NovoHorario(const char* sentido, const char* hora, const char* tipo = "Normal") {
        const int h = dados.Inserir("VRK.Horario", {{"Linha_Id", V(linha)},
                                                    {"Descricao", V("Horário de teste")},
                                                    {"Sentido", V(sentido)},
                                                    {"HoraSaida", V(hora)},
                                                    {"Tipo", V(tipo)},
                                                    {"TipoVeiculo_Id", V(tipoConv)},
                                                    {"MapaPoltrona_Id", V(mapa)}});
        for (int i = 0; i < 4; ++i) {
            const int item = dados.Inserir("VRK.HorarioItem",
                                           {{"Horario_Id", V(h)}, {"ComplementoRota_Id", V(complemento[i])}});
            dados.Inserir("VRK.HorarioItemDetalhe",
                          {{"HorarioItem_Id", V(item)}, {"Vigencia_Id", V(vigencia)}});
        }
        if (!frequencia) {
            frequencia = dados.Inserir("VRK.Frequencia", {{"Segunda", V(1)},
                                                          {"Terca", V(1)},
                                                          {"Quarta", V(1)},
                                                          {"Quinta", V(1)},
                                                          {"Sexta", V(1)},
                                                          {"Sabado", V(1)},
                                                          {"Domingo", V(1)}});
            dados.Inserir("VRK.FrequenciaVigencia",
                          {{"Frequencia_Id", V(frequencia)}, {"Vigencia_Id", V(vigencia)}});
        }
        dados.Inserir("VRK.HorarioFrequencia", {{"Horario_Id", V(h)}, {"Frequencia_Id", V(frequencia)}});
        return h;
    }

    // A trip of a schedule on kDataSaida with the stops in travelling order (outbound
    // A..D, return D..A); mapaViagem 0 leaves the trip without a layout of its own.
    int NovaViagem(int h, const char* hora, int mapaViagem, bool ida = true) {
        const int v = dados.Inserir("VRK.Viagem", {{"Horario_Id", V(h)},
                                                   {"DataSaida", V(kDataSaida)},
                                                   {"HoraSaida", V(hora)},
                                                   {"TipoVeiculo_Id", V(tipoConv)},
                                                   {"MapaPoltrona_Id", mapaViagem ? V(mapaViagem) : Nulo()},
                                                   {"MapaViagem", V(777)}});
        for (int i = 0; i < 4; ++i) {
            const int k = ida ? i : 3 - i;
            itemViagem[i] = dados.Inserir(
                "VRK.ViagemItem",
                {{"Viagem_Id", V(v)}, {"ComplementoRota_Id", V(complemento[k])}, {"TempoTotal", V(i * 100)}});
        }
        return v;
    }

    TDados& dados;
    std::string codigo[4];
    int secc[4] = {};
    int complemento[4] = {};
    int itemViagem[4] = {};
    int pessoa = 0, poder = 0, linha = 0, itinerario = 0, tipoConv = 0, tipoExec = 0, mapa = 0;
    int vigencia = 0, frequencia = 0, horario = 0, viagem = 0;
    std::string empresa, linhaCodigo;
};

}  // namespace horariostest
