// uRotinaEmLista: see the header.
#include "schedules/uRotinaEmLista.h"

#include <boost/json/array.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace {

namespace json = boost::json;

// The argument as the procedure receives it from the per-row statement's literal: texts
// as they are, numbers as numbers, dates and times in the literal's own form.
json::value Celula(platform::Connection& c, const platform::Param& p) {
    using platform::FieldType;
    if (!p.Bound()) throw platform::EDatabaseError("Parâmetro '" + p.Name() + "' sem valor");
    if (p.Value().IsNull()) return nullptr;
    switch (p.DataType()) {
    case FieldType::ShortInt: case FieldType::Byte: case FieldType::SmallInt: case FieldType::Word:
    case FieldType::Integer: case FieldType::LongWord: case FieldType::LargeInt: case FieldType::AutoInc:
        return p.Value().AsLargeInt();
    case FieldType::Boolean:
        // Booleans travel as the numbers 1 and 0, not as JSON true and false.
        return p.Value().AsBoolean() ? 1 : 0;
    case FieldType::String: case FieldType::WideString: case FieldType::Memo: case FieldType::WideMemo:
        return json::string(p.Value().AsString());
    default: {
        // Dates, times, amounts: the literal's text without its quotes.
        std::string l = p.Literal(c);
        // A quoted '2024-05-01' becomes 2024-05-01, while an unquoted 12.50 passes unchanged; both
        // are sent as JSON strings. The size test keeps a lone quote from being taken for a pair.
        if (l.size() >= 2 && l.front() == '\'' && l.back() == '\'') l = l.substr(1, l.size() - 2);
        return json::string(l);
    }
    }
}

// Extras have no parameter to give a field type, so the variant's own type decides: integers and
// booleans go as numbers, the rest as text.
json::value Celula(const platform::Variant& v) {
    using platform::VarType;
    switch (v.Type()) {
    case VarType::Unassigned: case VarType::Null: return nullptr;
    case VarType::Integer: case VarType::Boolean: return v.AsLargeInt();
    default: return json::string(v.AsString());
    }
}

}  // namespace

TRotinaEmLista::TRotinaEmLista(platform::Connection* conexao, std::string procedimentoLista)
    : conexao_(conexao), procedimento_(std::move(procedimentoLista)) {}

// Defined here because the header only forward-declares Query, and unique_ptr needs the complete
// type to delete it.
TRotinaEmLista::~TRotinaEmLista() = default;

size_t TRotinaEmLista::Anexar(platform::Query& porLinha, const std::vector<platform::Variant>& extras) {
    // One emplace both looks up and registers the statement under the next key. Adding A, B, A
    // gives keys 0, 1, 0, and linhas_ stays at 2.
    auto [it, nova] = chaves_.emplace(porLinha.ExpandedSQL(), linhas_);
    if (!nova) return it->second;
    json::array linha;
    linha.emplace_back(int64_t(linhas_));
    for (int i = 0; i < porLinha.ParamCount(); ++i) linha.push_back(Celula(*conexao_, porLinha.Params(i)));
    for (const platform::Variant& v : extras) linha.push_back(Celula(v));
    // The outer array stays open between calls, as in [[0,7],[1,9]; Executar supplies the closing
    // bracket.
    argumentos_ += argumentos_.empty() ? "[" : ",";
    argumentos_ += json::serialize(linha);
    return linhas_++;
}

void TRotinaEmLista::Executar() {
    // Set before the empty check, so a list without rows also counts as sent.
    executada_ = true;
    if (linhas_ == 0) return;
    try {
        resposta_ = std::make_unique<platform::Query>(conexao_);
        resposta_->SetSQL("CALL " + procedimento_ + "(:Argumentos)");
        resposta_->ParamByName("Argumentos").SetAsMemo(argumentos_ + "]");
        resposta_->Open();
        const int k = resposta_->FieldByName("K").Index();
        // Record numbers count from 1, as SetRecNo takes them. Rows of one key need not be
        // adjacent: K values 0, 1, 0 give key 0 records 1 and 3, and key 1 record 2.
        int n = 0;
        for (resposta_->First(); !resposta_->Eof(); resposta_->Next())
            posicoes_[size_t(resposta_->Fields(k).AsInteger())].push_back(++n);
    } catch (const std::exception& e) {
        // A lock conflict goes to the caller instead of falling back to row-by-row calls.
        if (platform::IsLockConflict(e)) throw;
        // Each row then asks alone and meets the failure, if it is its own, where and as
        // it always did.
        resposta_.reset();
        // A failure midway through the loop may have left some positions behind.
        posicoes_.clear();
        executada_ = false;
    }
}

std::optional<size_t> TRotinaEmLista::Chave(platform::Query& porLinha) const {
    if (!executada_) return std::nullopt;
    // The parameters must hold the same values as at Anexar, since the expanded text is the key.
    auto it = chaves_.find(porLinha.ExpandedSQL());
    if (it == chaves_.end()) return std::nullopt;
    return it->second;
}

size_t TRotinaEmLista::Respostas(size_t chave) const {
    auto it = posicoes_.find(chave);
    return it == posicoes_.end() ? 0 : it->second.size();
}

const platform::Query& TRotinaEmLista::Resposta(size_t chave, size_t i) {
    // Every call moves the same cursor, so a reference returned earlier then shows the new row. An
    // unknown key, or i not below Respostas(chave), throws std::out_of_range.
    resposta_->SetRecNo(posicoes_.at(chave).at(i));
    return *resposta_;
}

const std::vector<platform::ListForm>& RotinasEmLinhas() {
    static const std::vector<platform::ListForm> rotinas = {
        {"Proc_ConsDescontoPoltrona", "Proc_ConsDescontoPoltrona_Linhas", 15, "SELECT * FROM Proc_ConsDescontoPoltrona"},
        {"Proc_ConsDesconto1", "Proc_ConsDesconto1_Linhas", 20, ""},
        {"Proc_ConsPrecificacaoZozididoz", "Proc_ConsPrecificacaoZozididoz_Linhas", 12, ""},
        {"Proc_ConsFidelidade", "Proc_ConsFidelidade_Linhas", 11, ""},
    };
    return rotinas;
}
