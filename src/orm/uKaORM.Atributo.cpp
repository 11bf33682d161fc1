// uKaORM.Atributo: the descriptor's name index and the statements built once per class.
#include "orm/uKaORM.Atributo.h"

#include "orm/uKaORM.Consts.h"

namespace orm {

namespace {
// Drops the two-character ", " that the loop in Textos leaves after the last item; a list that got
// no items stays empty instead of underflowing the size.
void CortarFinal(std::string& s) { s.resize(s.size() >= 2 ? s.size() - 2 : 0); }
}  // namespace

TDescritorEntidade::TDescritorEntidade(std::string nomeClasse, std::optional<orm::TableName> tableName,
                                       std::optional<orm::KeyField> keyField,
                                       std::vector<TPropriedade> propriedades)
    : nomeClasse_(std::move(nomeClasse)), tableName_(std::move(tableName)),
      keyField_(std::move(keyField)), propriedades_(std::move(propriedades)) {}

// Scans from the end, so a repeated name resolves to its last entry, and the inherited properties,
// appended after the class's own, win over them. Returns null when no name matches; otherwise the
// pointer lives as long as the descriptor.
const TPropriedade* TDescritorEntidade::Propriedade(std::string_view nome) const {
    // A dozen properties at most: a scan without allocation beats hashing a folded copy,
    // and this runs for every column of every row read.
    auto igual = [nome](const std::string& p) {
        if (p.size() != nome.size()) return false;
        for (size_t i = 0; i < p.size(); ++i) {
            char a = p[i], b = nome[i];
            // Only a to z are folded; bytes of accented letters must match exactly.
            if (a >= 'a' && a <= 'z') a = char(a - 'a' + 'A');
            if (b >= 'a' && b <= 'z') b = char(b - 'a' + 'A');
            if (a != b) return false;
        }
        return true;
    };
    for (auto it = propriedades_.rbegin(); it != propriedades_.rend(); ++it)
        if (igual(it->Nome)) return &*it;
    return nullptr;
}

const TTextosEntidade& TDescritorEntidade::Textos() const {
    // Concurrent first callers wait here for one build. If it throws, the flag stays unset and the
    // next call builds again; textos_ is assigned last, so no half-built texts are seen.
    std::call_once(textosFeitos_, [this] {
        auto t = std::make_unique<TTextosEntidade>();
        const std::string tabela = tableName_ ? tableName_->Name() : std::string();
        std::string colunas, juncoes, insCols, insVals, sets, chave;
        for (const TPropriedade& p : propriedades_) {
            if (p.Campo) {
                const FieldDefs& f = *p.Campo;
                if (!f.Origin().empty())
                    colunas.append(f.Origin()).append(cAS).append(f.Name()).append(", ");
                else
                    colunas.append(" ").append(tabela).append(".").append(f.Name()).append(cAS)
                        .append(f.Name()).append(", ");
                // The key stays out of the INSERT columns and the SET list and serves only the
                // WHERE of the UPDATE. It is found by its ffKey flag, not through keyField_.
                if (f.Flags().Contem(ffKey)) {
                    chave = f.Name();
                    if (!t->Chave) t->Chave = &p;
                } else if (!f.Flags().Contem(ffReadOnly)) {
                    // Gravados grows in step with the three lists, so its order is that of the
                    // parameters. With Id as key and Nome as a plain field, insCols ends as
                    // "Nome", insVals as ":Nome" and sets as "Nome = :Nome".
                    t->Gravados.push_back(&p);
                    insCols.append(f.Name()).append(", ");
                    insVals.append(":").append(f.Name()).append(", ");
                    sets.append(f.Name()).append(" = :").append(f.Name()).append(", ");
                }
            }
            // Outside the field test because a property may carry a join without being a column.
            if (p.Juncao) juncoes.append(p.Juncao->SQL()).append(" ");
        }
        CortarFinal(colunas);
        CortarFinal(insCols);
        CortarFinal(insVals);
        CortarFinal(sets);
        t->Select = std::string(cSELECT) + colunas + std::string(cFROM) + tabela + "  " + juncoes;
        t->Insert = std::string(cINSERT) + tabela + " ( " + insCols + " ) VALUES ( " + insVals + " )";
        t->Update = std::string(cUPDATE) + tabela + std::string(cSET) + sets + std::string(cWHERE) +
                    chave + " = :" + chave;
        textos_ = std::move(t);
    });
    return *textos_;
}

}  // namespace orm
