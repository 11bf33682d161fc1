// BareMysql: a Connector/C session of its own for the benchmarks' baselines (the same
// statements with no database layer in between), opened like Connection opens its own.
#pragma once

#include <mysql.h>

#include <stdexcept>
#include <string>

#include "platform/db/Connection.h"

namespace bench {

class BareMysql {
public:
    explicit BareMysql(const platform::ConnectionParams& p) : m_(mysql_init(nullptr)) {
        if (!m_) throw std::runtime_error("mysql_init falhou");
        unsigned protocol = MYSQL_PROTOCOL_TCP;
        mysql_options(m_, MYSQL_OPT_PROTOCOL, &protocol);
        mysql_options(m_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        if (!mysql_real_connect(m_, p.Server.c_str(), p.UserName.c_str(), p.Password.c_str(),
                                p.Database.c_str(), p.Port, nullptr,
                                CLIENT_FOUND_ROWS | CLIENT_MULTI_RESULTS | CLIENT_MULTI_STATEMENTS)) {
            std::string e = mysql_error(m_);
            mysql_close(m_);
            throw std::runtime_error(e);
        }
    }
    ~BareMysql() { mysql_close(m_); }
    BareMysql(const BareMysql&) = delete;
    BareMysql& operator=(const BareMysql&) = delete;

    MYSQL* get() const { return m_; }

    // Sends the text and stores and frees every result; answers the rows of the first. A
    // text may carry several statements (a batch the layer sent in one round trip).
    uint64_t Run(const std::string& sql) {
        if (mysql_real_query(m_, sql.data(), sql.size()) != 0) throw std::runtime_error(mysql_error(m_));
        uint64_t rows = 0;
        bool first = true;
        do {
            if (MYSQL_RES* res = mysql_store_result(m_)) {
                if (first) rows = mysql_num_rows(res);
                first = false;
                mysql_free_result(res);
            }
        } while (mysql_next_result(m_) == 0);
        return rows;
    }

private:
    MYSQL* m_;
};

}  // namespace bench
