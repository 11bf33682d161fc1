// uBPeParametros: see the header.
#include "bpe/uBPeParametros.h"

#include <algorithm>
#include <vector>

#include "base/KaDialogs.h"
#include "base/KaUtils.h"
#include "host/uParametro.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace {

// One name's row as the global reader asks for it (read without an agency), tagged with
// the name's place in the list.
std::string SelectParametro(size_t i) {
    // The same index numbers the row (Ordem) and its parameter (Nome0, Nome1), which ties an
    // answer back to its name.
    const std::string n = std::to_string(i);
    return "SELECT " + n +
           " AS Ordem, Parametro.Valor, EXISTS(SELECT ParametroSeccionamento.Id FROM ParametroSeccionamento WHERE "
           "ParametroSeccionamento.Parametro_Id = Parametro.Id) AS ExisteSeccionamento, EXISTS(SELECT "
           "ParametroSeccionamento.Id FROM ParametroSeccionamento JOIN Seccionamento ON Seccionamento.Id = "
           "ParametroSeccionamento.Seccionamento_Id WHERE ParametroSeccionamento.Parametro_Id = Parametro.Id AND "
           "Seccionamento.Codigo = '') AS SeccionamentoOk FROM Parametro WHERE Parametro.Nome = :Nome" + n;
}

}  // namespace

TParametrosBPe::TParametrosBPe(std::initializer_list<std::string_view> nomes) { Ler(nomes); }

void TParametrosBPe::Ler(std::initializer_list<std::string_view> nomes) {
    std::vector<std::string> faltam;
    // Names already read, and names repeated in the list, are skipped, so a second Ler asks just
    // for what is new.
    for (std::string_view n : nomes)
        if (valores_.find(n) == valores_.end() && std::find(faltam.begin(), faltam.end(), n) == faltam.end())
            faltam.emplace_back(n);
    if (faltam.empty()) return;
    // Without the process's local connection each name is left to its first use, where the
    // global reader reports what is wrong.
    platform::Connection* c = VelumarServidor ? VelumarServidor->ConexaoMysqlGravacaoLocal() : nullptr;
    if (!c) return;
    c->Open();
    std::string sql;
    // UNION ALL promises no row order, so the loop below places rows by Ordem and not by arrival.
    for (size_t i = 0; i < faltam.size(); ++i) sql += (i ? " UNION ALL " : "") + SelectParametro(i);
    platform::Query q(c);
    q.SetSQL(sql);
    for (size_t i = 0; i < faltam.size(); ++i) q.ParamByName("Nome" + std::to_string(i)).SetAsString(faltam[i]);
    q.Open();
    // Entries start as nullopt; a name that returns no row stays so, which marks it as missing
    // from the table.
    std::vector<std::optional<std::string>> lidos(faltam.size());
    for (; !q.Eof(); q.Next()) {
        const size_t i = size_t(q.FieldByName("Ordem").AsInteger());
        // When a name has several rows the first one read is kept.
        if (i >= lidos.size() || lidos[i]) continue;
        // Restricted means the setting has agency rows and none of them is for the empty agency
        // code.
        const bool restrito =
            q.FieldByName("ExisteSeccionamento").AsInteger() != 0 && q.FieldByName("SeccionamentoOk").AsInteger() == 0;
        lidos[i] = restrito ? std::string() : q.FieldByName("Valor").AsString();
    }
    // Missing names are stored too, so AsString raises for them without asking the database again.
    for (size_t i = 0; i < faltam.size(); ++i) valores_.emplace(std::move(faltam[i]), std::move(lidos[i]));
}

// The reference stays valid while the reader lives: a std::map does not move its entries when
// others are added, and stored values are not replaced.
const std::string& TParametrosBPe::AsString(const std::string& Nome) {
    auto it = valores_.find(Nome);
    // The global reader runs before the insertion, so if it raises, nothing is stored and the next
    // use asks again.
    if (it == valores_.end()) it = valores_.emplace(Nome, ParametroGlobal().AsString(Nome)).first;
    if (!it->second) RaiseErrorFmt("Parametro não configurado: %s", {platform::Variant(Nome)});
    return *it->second;
}

// A text outside this list, the empty one included, reads as false.
bool TParametrosBPe::AsBoolean(const std::string& Nome) {
    return IsOneOfIgnoreCase(AsString(Nome), {"S", "Sim", "True", "true", "1"});
}

int32_t TParametrosBPe::AsInteger(const std::string& Nome) { return platform::StrToInt(TrimStr(AsString(Nome))); }

double TParametrosBPe::AsFloat(const std::string& Nome) { return platform::StrToFloat(TrimStr(AsString(Nome))); }
